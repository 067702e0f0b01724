// The application object: one global instance, CDezizaApp theApp.
#pragma once

#include <windows.h>

class CDezizaApp {
 public:
  CDezizaApp() = default;
  virtual ~CDezizaApp() = default;

  // Shows the installer dialog modally; returns FALSE, so the process ends
  // when the dialog has closed.
  virtual BOOL InitInstance();
};

extern CDezizaApp theApp;
