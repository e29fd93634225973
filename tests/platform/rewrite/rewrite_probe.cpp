// Rewrites a script the way the dialog does, for tests that need another process: one that runs
// as another user, or one that is killed part-way.
//
//   tavrel_rewrite_probe once <script> <kind> <numbered 0|1> [entry ...]
//       one rewrite; prints "rewritten", "changed" or "refused", each box as "box: <text>" and an
//       error as "error: <text>"; kind is MAP, DEF or REM, and the numbered word, which follows
//       from it, is passed over
//   tavrel_rewrite_probe loop <script>
//       prints "ready", then stores the names of kProbeNamesB and kProbeNamesA in turn until it
//       is killed, printing "stored" after each rewrite

#include "ProbeNames.h"
#include "platform/ScriptFile.h"
#include "platform/ScriptRewrite.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

// The kind by its word on the probe's command line.
tavrel::AnnotationKind kindNamed(const char* word)
{
    if (std::strcmp(word, "DEF") == 0)
        return tavrel::AnnotationKind::Def;
    if (std::strcmp(word, "REM") == 0)
        return tavrel::AnnotationKind::Rem;
    return tavrel::AnnotationKind::Map;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && std::strcmp(argv[1], "once") == 0) {
        const std::vector<std::string> entries(argv + 5, argv + argc);
        try {
            // A script that cannot be read has no snapshot: the rewrite's own error is the one
            // to see.
            tavrel::ScriptSnapshot snapshot;
            try {
                snapshot = tavrel::takeSnapshot(argv[2]);
            } catch (const std::exception&) {
            }
            const tavrel::Rewrite rewrite =
                tavrel::rewriteScript(argv[2], snapshot, entries, kindNamed(argv[3]));
            if (!rewrite.refusal.empty())
                std::printf("box: %s\n", rewrite.refusal.c_str());
            std::printf("%s\n", rewrite.result == tavrel::RewriteResult::Rewritten ? "rewritten"
                                : rewrite.result == tavrel::RewriteResult::Changed ? "changed"
                                                                                   : "refused");
        } catch (const std::exception& error) {
            std::printf("error: %s\n", error.what());
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "loop") == 0) {
        const std::string script = argv[2];
        std::printf("ready\n");
        std::fflush(stdout);
        for (unsigned round = 0;; ++round) {
            if (tavrel::rewriteScript(script, tavrel::takeSnapshot(argv[2]),
                                      round % 2 ? tavrel::test::kProbeNamesA
                                                : tavrel::test::kProbeNamesB,
                                      tavrel::AnnotationKind::Map)
                    .result != tavrel::RewriteResult::Rewritten)
                return 1;
            std::printf("stored\n");
            std::fflush(stdout);
        }
    }
    std::fprintf(stderr, "usage: %s once <script> <kind> <0|1> [entry ...] | loop <script>\n",
                 argv[0]);
    return 2;
}
