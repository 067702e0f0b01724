#include "app/deziza_app.hpp"

#include <commctrl.h>

#include "app/deziza_dlg.hpp"

CDezizaApp theApp;

BOOL CDezizaApp::InitInstance() {
  INITCOMMONCONTROLSEX icc = {};
  icc.dwSize = sizeof icc;
  icc.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&icc);

  CDezizaDlg dlg;
  dlg.DoModal();
  return FALSE;
}
