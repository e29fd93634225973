// The entry routine of the windowed program: tavrel [--shelf FOLDER] [SCRIPT | FOLDER].

#include "app/CommandLine.h"
#include "app/DynForm.h"
#include "app/base/Application.h"
#include "app/main.h"

#include <memory>

int main(int argc, char** argv)
{
    tavrel::answerHelpAndVersion(argc, argv);
    tavrel::Application application(argc, argv);
    const tavrel::CommandLineRequest request =
        tavrel::requestFromCommandLine(application.arguments());

    // The first window is the main window: closing it ends the program.
    auto form1 = std::make_unique<tavrel::TForm1>();
    auto form2 = std::make_unique<tavrel::TForm2>();
    tavrel::Form2 = form2.get();

    form1->show();
    if (!request.shelfFolder.isEmpty())
        form1->openShelf(request.shelfFolder);
    if (!request.script.isEmpty())
        form1->openScriptLater(request.script);
    const int status = application.exec();
    tavrel::Form2 = nullptr;
    return status;
}
