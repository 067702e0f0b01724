#include "app/deziza_app.hpp"

#include <commctrl.h>

#include <string>

#include "app/deziza_dlg.hpp"
#include "app/resource.h"
#include "app/run_lock.hpp"
#include "app/run_summary.hpp"

CDezizaApp theApp;

BOOL CDezizaApp::InitInstance() {
  INITCOMMONCONTROLSEX icc = {};
  icc.dwSize = sizeof icc;
  icc.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&icc);

  // While another installer's run goes on, this one refuses before it shows
  // its dialog: it has touched nothing and will not.
  if (deziza::app::RunInProgress()) {
    MessageBoxA(nullptr, std::string(deziza::app::RunInProgressText()).c_str(), DEZIZA_DIALOG_CAPTION,
                MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
  }

  CDezizaDlg dlg;
  dlg.DoModal();
  return FALSE;
}
