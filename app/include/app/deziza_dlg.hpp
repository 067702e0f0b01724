// The installer dialog (template IDD_DEZIZA_DIALOG): headline, progress panel,
// install and exit buttons.  Every part of the installer reports through it
// as a platform::Reporter.
#pragma once

#include <windows.h>

#include <string>

#include "app/progress_panel.hpp"
#include "platform/dialog.hpp"
#include "platform/reporter.hpp"

class CDezizaDlg : public deziza::platform::Dialog, public deziza::platform::Reporter {
 public:
  CDezizaDlg();
  ~CDezizaDlg() override;

  // Reporter: add to the progress text / write headline and progress text
  // into their controls.  The run keeps the dialog from taking messages, so
  // the panel is drawn here, at most every kShowIntervalMs: a report that
  // comes sooner after the last drawing is held until a later Refresh() or
  // Tick() past that time, or Show(), whichever comes first.  The panel's
  // control draws slower as its text grows (tens of ms for a few hundred
  // lines under Wine), so after a drawing of d ms the next one waits at
  // least kRunPerDrawing * d ms: drawing never takes more than a tenth of
  // the run.
  using Reporter::Append;
  void Append(const char* text, std::size_t length) override;
  void Refresh() override;
  void Show() override;
  void Tick() override;

  static constexpr DWORD kShowIntervalMs = 50;
  static constexpr DWORD kRunPerDrawing = 9;

  const std::string& Headline() const noexcept { return headline_; }
  const std::string& ProgressText() const noexcept { return progress_text_; }

 protected:
  void DoDataExchange(deziza::platform::DataExchange& dx) override;
  BOOL OnInitDialog() override;
  bool OnPaint() override;
  HICON OnQueryDragIcon() override;
  bool OnCommand(int id, int notify_code, HWND control) override;
  std::string ErrorCaption() const override;

  // The install button (and Enter): one update run, while no other
  // installer's run goes on (app/run_lock.hpp).  The button is disabled for
  // the length of the run; a run that completes leaves it so.
  void OnInstallClicked();
  // The dialog's caption, which the box of a refused press shares.
  std::string Caption() const;

 private:
  HICON icon_;
  std::string headline_;
  std::string progress_text_;
  // What the controls were last given, so a report adds only what is new.
  std::string shown_headline_;
  deziza::app::ProgressPanel panel_;
  bool running_ = false;                   // a run is under way (it may be waiting for a program)
  bool held_ = false;                      // the progress text holds reports the panel does not show
  DWORD shown_at_ = 0;                     // GetTickCount() when the panel was last drawn
  DWORD show_interval_ = kShowIntervalMs;  // from shown_at_ to the next drawing
  void ShowHeld();
};
