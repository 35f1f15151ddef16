// CWorkDlg's side of a transmission: Start, Stop, the 10 ms timer that shows the progress
// and turns the worker's result into a message, and the window's destruction.
#include <cstdint>
#include <cstdio>

#include <optional>
#include <string>
#include <vector>

#include "platform/adapters.h"
#include "res/texts.h"
#include "transmit/reconnect.h"
#include "transmit/state.h"
#include "transmit/transmission.h"
#include "ui/workdlg.h"

namespace {

constexpr unsigned kProgressTimer = 1;
constexpr unsigned kProgressPeriodMs = 10;

}  // namespace

void CWorkDlg::ClearProgress() {
  g_dwPacketNo = 0;
  g_dwPassCount = 0;
  m_progress.SetPos(0);
  m_strSendTime.clear();
  m_strPacketNo.clear();
}

// The adapter the box shows, followed by its identity from here on: the list's entry at the
// selected index when it still has the description shown, else the one entry that has it.
SChosenAdapter CWorkDlg::ShownAdapter() {
  const int nSel = m_comboNic.GetCurSel();
  std::vector<platform::AdapterInfo> adapters;
  if (g_pfnListAdapters == nullptr || g_pfnListAdapters(adapters) != platform::AdapterListStatus::Ok) adapters.clear();
  return ChosenAdapterShown(adapters, nSel, nSel >= 0 ? m_comboNic.GetLBText(nSel) : std::string());
}

void CWorkDlg::OnStart() {
  // A worker that still sends makes this the press that clears the flag (below); it has
  // ended before the file is checked and measured again.
  const bool bClearsFlag = EndEarlierWorker();
  ClearProgress();
  UpdateData(false);

  const StartRefusal fileRefusal = CheckFileForStart(g_szFilePath, true);
  if (fileRefusal != StartRefusal::None) {
    ShowMessage(*RefusalMessage(fileRefusal), texts::Caption::Error);
    if (fileRefusal == StartRefusal::FileUnreadable) m_strPath.clear();  // g_szFilePath itself stays
    UpdateData(false);
    return;
  }
  UpdateData(false);
  g_nRunState = RUN_STARTED;
  if (!FileOpensForReading(g_szFilePath)) {
    ShowMessage(texts::Message::FileUnreadable, texts::Caption::Error);
    m_strPath.clear();
    ClearProgress();
    UpdateData(false);
    return;
  }
  UpdateData(false);

  // The worker ended with a fatal result and left the flag set (or still sent): this press
  // only clears it.
  if (bClearsFlag || g_bSending == 1) {
    g_bSending = 0;
    return;
  }
  // The mark that no other program on this host sends on the adapter, held by the worker.
  if (ClaimAdapter(ShownAdapter()) == StartRefusal::AdapterBusy) {
    ShowMessage(texts::Message::AdapterBusy, texts::Caption::Error);
    return;
  }
  SetTimer(kProgressTimer, kProgressPeriodMs);
  if (LaunchWorker(m_comboNic.GetCurSel(), &m_pWorkerThread) != StartRefusal::None) {
    KillTimer(kProgressTimer);  // nothing is sent, so the window stays as it was
    return;
  }
  ShowSending();
}

// The controls while sending: Stop on, the rest off (when Start was on: a press that a
// result let in leaves them as they are).
void CWorkDlg::ShowSending() {
  if (!m_btnStart.IsWindowEnabled()) return;
  m_btnStart.EnableWindow(false);
  m_btnRefresh.EnableWindow(false);
  m_btnOpen.EnableWindow(false);
  m_comboNic.EnableWindow(false);
  m_btnStop.EnableWindow(true);
  MoveFocusFromDisabled(IDC_BTN_STOP);
}

void CWorkDlg::OnStop() {
  StopTransmission();
  m_btnStop.EnableWindow(false);
  m_btnStart.EnableWindow(true);
  m_btnRefresh.EnableWindow(true);
  m_btnOpen.EnableWindow(true);
  m_comboNic.EnableWindow(true);
  MoveFocusFromDisabled(IDC_BTN_START);
  ShowAdapterWait(false);
  OnRefresh();
  KillTimer(kProgressTimer);
}

void CWorkDlg::OnTimer(unsigned nIDEvent) {
  if (nIDEvent != kProgressTimer) return;

  const std::uint32_t dwPassCount = g_dwPassCount;
  const std::uint32_t dwPacketNo = g_dwPacketNo;
  m_strSendTime = std::to_string(dwPassCount);  // the counters are unsigned, shown as such
  m_strPacketNo = std::to_string(dwPacketNo);

  const std::uint32_t dwFileLength = g_dwFileLength;
  if (dwFileLength != 0) {
    m_progress.SetPos(ProgressPosition(dwPacketNo, dwFileLength));
    m_progress.UpdateWindow();
    SetDlgItemText(IDC_EDIT_SENDTIME, m_strSendTime);
    SetDlgItemText(IDC_EDIT_PACKETNO, m_strPacketNo);
  }

  const std::int32_t nResult = g_nResult;
  if (nResult != 0) {
    if (const std::optional<texts::Message> message = ResultMessage(nResult)) {
      g_nResult = 0;  // the ticks that come while the box is open show no second one
      ShowMessage(*message, texts::Caption::Error);
    }
    if (g_nResult == TX_RETRY) {
      m_btnStop.EnableWindow(true);
      m_btnStart.EnableWindow(false);
    } else {
      m_btnStop.EnableWindow(false);
      m_btnStart.EnableWindow(true);
      m_btnRefresh.EnableWindow(true);
      m_btnOpen.EnableWindow(true);
      m_comboNic.EnableWindow(true);
    }
    // A file that changed under the sender is sent again only after it was chosen and
    // analysed again: Open is the way on, Start stays off.
    if (nResult == TX_ERR_CHANGED) m_btnStart.EnableWindow(false);
    MoveFocusFromDisabled(m_btnStop.IsWindowEnabled()    ? IDC_BTN_STOP
                          : m_btnStart.IsWindowEnabled() ? IDC_BTN_START
                                                         : IDC_BTN_OPEN);
    UpdateData(false);
  }
  ShowAdapterWait(g_bAdapterWait == 1);
}

// The waiting text takes the datagram number's place (nothing is current while no set-up
// has succeeded). When the wait ends and no tick has written a number since, the field gets
// back what it showed before.
void CWorkDlg::ShowAdapterWait(bool bWaiting) {
  const char* pszWaiting = bWaiting ? texts::MessageText(texts::Message::WaitingForAdapter, g_nLanguage) : nullptr;
  const bool bShown = !m_strAdapterWait.empty() && GetDlgItemText(IDC_EDIT_PACKETNO) == m_strAdapterWait;
  if (pszWaiting != nullptr) {
    if (!bShown) m_strBeforeWait = GetDlgItemText(IDC_EDIT_PACKETNO);
    m_strAdapterWait = pszWaiting;
    SetDlgItemText(IDC_EDIT_PACKETNO, m_strAdapterWait);
  } else {
    if (bShown) SetDlgItemText(IDC_EDIT_PACKETNO, m_strBeforeWait);
    m_strAdapterWait.clear();
  }
}

bool CWorkDlg::DestroyWindow() {
  g_bSending = 0;
  KillTimer(kProgressTimer);
  return platform::CDialog::DestroyWindow();
}
