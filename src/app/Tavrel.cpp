// The entry routine of the windowed program. It reads no command-line arguments.

#include "Application.h"
#include "DynForm.h"
#include "main.h"

#include <memory>

int main(int argc, char** argv)
{
    tavrel::Application application(argc, argv);

    // The first window is the main window: closing it ends the program.
    auto form1 = std::make_unique<tavrel::TForm1>();
    tavrel::Form1 = form1.get();
    auto form2 = std::make_unique<tavrel::TForm2>();
    tavrel::Form2 = form2.get();

    form1->show();
    const int status = application.exec();
    tavrel::Form2 = nullptr;
    tavrel::Form1 = nullptr;
    return status;
}
