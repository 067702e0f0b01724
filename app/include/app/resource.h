// Resource ids of the installer.
#pragma once

#define IDR_MAINFRAME 128       // application icon
#define IDD_DEZIZA_DIALOG 102   // the installer dialog
#define IDC_PROGRESS_PANEL 1001 // read-only multiline edit: the progress text
#define IDC_HEADLINE 1002       // static text: the headline
// The dialog's caption, which the box of a refused second installer shares.
#define DEZIZA_DIALOG_CAPTION "Voriv32 Update Installer"
