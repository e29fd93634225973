/*
 * Reads each sample script through SnapshotSource in pieces of 1, 2, 3, 5 and 4096 bytes and
 * checks that the snapshot's size, UTF-8 flag, ASCII flag and whole value come out the same for
 * every split. It then checks that one changed byte changes the hash.
 */
#include "core/ScriptSnapshot.h"

#include "TestSupport.h"
#include "core/ScriptText.h"

#include <gtest/gtest.h>
#include <string>

using tavrel::isValidUtf8;

TEST(ScriptSnapshot, SameBytesInAnyPiecesGiveTheSameSnapshot)
{
    using tavrel::ScriptSnapshot;
    using tavrel::SnapshotSource;
    // Some samples end in a cut UTF-8 sequence, so a sequence broken across one-byte pieces must
    // be judged as it would be in one read.
    const std::string texts[] = {
        "",          "plain ascii text\r\n",    "M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x98\x80 end",
        "M\xFCller", "cut at the end \xE2\x82", "\xF0\x9F\x98",
    };
    for (const std::string& text : texts) {
        const bool valid = isValidUtf8(text);
        ScriptSnapshot whole;
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{4096}}) {
            tavrel::test::StringSource source(text, piece);
            SnapshotSource snapshot(source);
            snapshot.readToEnd();
            const ScriptSnapshot taken = snapshot.snapshot();
            EXPECT_EQ(taken.size, text.size());
            EXPECT_EQ(taken.utf8, valid) << text << " in pieces of " << piece;
            // The listed bytes include one from every non-ASCII sample, so this search stands in
            // for the ASCII check only on these texts.
            EXPECT_EQ(taken.ascii, text.find_first_of("\x80\xC3\xE2\xF0\xFC") == std::string::npos)
                << text << " in pieces of " << piece;
            // Pieces of one byte come first, so whole holds their snapshot before any other size
            // is compared.
            if (piece == 1)
                whole = taken;
            EXPECT_EQ(taken, whole) << text << " in pieces of " << piece;
        }
    }
    // One byte changed is another snapshot.
    tavrel::test::StringSource a("select 1 from dual;"), b("select 2 from dual;");
    SnapshotSource first(a), second(b);
    first.readToEnd();
    second.readToEnd();
    EXPECT_NE(first.snapshot().hash, second.snapshot().hash);
}
