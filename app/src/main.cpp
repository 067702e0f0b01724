// Entry point: the application object does everything in InitInstance.
#include <windows.h>

#include "app/deziza_app.hpp"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  theApp.InitInstance();
  return 0;
}
