/*
 * Holds the dialog layer's shared helpers (case-blind ordering, prefix search, file-filter
 * parsing, wildcard matching, mnemonic stripping) and the bodies of the dialog and control
 * classes. Each control object and CDialog forwards its call to a DialogWindow reached through the
 * dialog, with the control's own id. While there is no window, each call does nothing or answers a
 * neutral value: 0, CB_ERR, empty text, or IDOK for MessageBox. DoModal hands the dialog to the
 * process-wide host set by SetDialogHost. Dispatch consults the class's event table before the
 * default handling of OK, Cancel, system commands and paint.
 */
#include "platform/dialog.h"

#include <cstdlib>

#include "platform/utf8.h"

namespace platform {
namespace {

// The one host for the process; until SetDialogHost gives one, DoModal answers -1 and
// SetHostLanguage does nothing.
DialogHost* g_pHost = nullptr;

// ASCII letters only: any other byte, including every byte of a multi-byte UTF-8 character, is
// returned unchanged, so comparisons below are case-blind only for A to Z.
unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// Bytewise after Lower; when one text is a prefix of the other, the shorter sorts first, so "ab"
// against "AbC" gives -1.
int CompareNoCase(const std::string& a, const std::string& b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = Lower(static_cast<unsigned char>(a[i]));
    unsigned char y = Lower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// '*' matches any run of bytes, '?' exactly one, anything else one byte case-blind. On a mismatch
// after a star, the star takes one more name byte and matching restarts just after it: "a.TXT"
// against "*.txt" retries from '.', which then matches.
bool Match(const char* n, const char* p) {
  // Iterative wildcard match with one back-tracking point, the usual way.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p == '?' || (*p && Lower(static_cast<unsigned char>(*p)) == Lower(static_cast<unsigned char>(*n)))) {
      ++p;
      ++n;
    } else if (star) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

// Only spaces and tabs are cut; an all-blank text gives "".
std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

}  // namespace

// Linear scan; with duplicate ids the first control wins, and an unknown id gives nullptr.
const ControlTemplate* DialogTemplate::Find(int controlId) const {
  for (std::size_t i = 0; i < controlCount; ++i) {
    if (controls[i].id == controlId) return &controls[i];
  }
  return nullptr;
}

// Passes every item that compares less than or equal, so a new text goes after its equals:
// {"a","B","c"} with "b" gives 2.
std::size_t SortedInsertIndex(const std::vector<std::string>& items, const std::string& text) {
  std::size_t i = 0;
  while (i < items.size() && CompareNoCase(items[i], text) <= 0) ++i;
  return i;
}

// The search wraps and checks startAfter itself last: with 4 items and startAfter 2 it tries 3, 0,
// 1, 2. A negative or out-of-range startAfter starts at 0.
int FindItemByPrefix(const std::vector<std::string>& items, int startAfter, const std::string& prefix) {
  const int n = static_cast<int>(items.size());
  if (n == 0) return CB_ERR;
  int first = (startAfter < 0 || startAfter >= n) ? 0 : startAfter + 1;
  for (int k = 0; k < n; ++k) {
    int i = (first + k) % n;
    if (StartsWithNoCase(items[static_cast<std::size_t>(i)], prefix)) return i;
  }
  return CB_ERR;
}

// Splits on '|' and pairs the pieces as description and pattern. "Text|*.txt|All|*.*||" gives the
// pieces Text, *.txt, All, *.*, and one empty piece, hence two pairs. A piece without a partner is
// dropped.
std::vector<std::pair<std::string, std::string>> ParseFileFilter(const std::string& filter) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : filter) {
    if (c == '|') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // A last piece with no closing '|' still counts; an empty one does not.
  if (!cur.empty()) parts.push_back(cur);
  std::vector<std::pair<std::string, std::string>> pairs;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty() && parts[i + 1].empty()) break;  // "||" ends the list
    pairs.emplace_back(parts[i], parts[i + 1]);
  }
  return pairs;
}

bool MatchesFilePattern(const std::string& name, const std::string& pattern) {
  // Taken as "everything" up front, because Match would refuse "*.*" for a name with no dot, such
  // as "README".
  if (pattern == "*.*" || pattern == "*") return true;
  return Match(name.c_str(), pattern.c_str());
}

// Patterns are separated by ';' and trimmed, and empty ones are skipped. The <= lets the piece
// after the last ';' be tried, and end + 1 then passes the size: "*.h; *.cpp" matches "a.cpp".
bool MatchesFilePatternList(const std::string& name, const std::string& patterns) {
  std::size_t start = 0;
  while (start <= patterns.size()) {
    std::size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    std::string p = Trim(patterns.substr(start, end - start));
    if (!p.empty() && MatchesFilePattern(name, p)) return true;
    start = end + 1;
  }
  return false;
}

// A lone '&' is removed, "&&" keeps one, and a trailing '&' is dropped: "Save && &Exit&" becomes
// "Save & Exit".
std::string StripMnemonics(const std::string& caption) {
  std::string out;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) {
      ++i;  // "&&" keeps one '&'; "&x" keeps x
    } else if (caption[i] == '&') {
      continue;
    }
    out += caption[i];
  }
  return out;
}

void SetDialogHost(DialogHost* host) { g_pHost = host; }
DialogHost* GetDialogHost() { return g_pHost; }
void SetHostLanguage(int language) {
  if (g_pHost) g_pHost->SetLanguage(language);
}

// --- control objects --------------------------------------------------------------------

DialogWindow* CWnd::Window() const { return m_pDlg ? m_pDlg->Window() : nullptr; }

// Like every control method here, this works only once the control is attached to a dialog that
// has a window.
void CWnd::EnableWindow(bool enable) {
  if (DialogWindow* w = Window()) w->EnableControl(m_nID, enable);
}
bool CWnd::IsWindowEnabled() const {
  DialogWindow* w = Window();
  return w && w->IsControlEnabled(m_nID);
}
bool CWnd::IsWindowVisible() const {
  DialogWindow* w = Window();
  return w && w->IsControlVisible(m_nID);
}
void CWnd::SetWindowText(const std::string& text) {
  if (DialogWindow* w = Window()) w->SetControlText(m_nID, text);
}
std::string CWnd::GetWindowText() const {
  DialogWindow* w = Window();
  return w ? w->GetControlText(m_nID) : std::string();
}

int CButton::GetCheck() const {
  DialogWindow* w = Window();
  return w ? w->GetCheck(m_nID) : 0;
}
void CButton::SetCheck(int state) {
  if (DialogWindow* w = Window()) w->SetCheck(m_nID, state);
}

void CComboBox::ResetContent() {
  if (DialogWindow* w = Window()) w->ComboResetContent(m_nID);
}
int CComboBox::AddString(const std::string& text) {
  DialogWindow* w = Window();
  return w ? w->ComboAddString(m_nID, text) : CB_ERR;
}
int CComboBox::GetCount() const {
  DialogWindow* w = Window();
  return w ? w->ComboGetCount(m_nID) : 0;
}
int CComboBox::SetCurSel(int index) {
  DialogWindow* w = Window();
  return w ? w->ComboSetCurSel(m_nID, index) : CB_ERR;
}
int CComboBox::GetCurSel() const {
  DialogWindow* w = Window();
  return w ? w->ComboGetCurSel(m_nID) : CB_ERR;
}
std::string CComboBox::GetLBText(int index) const {
  DialogWindow* w = Window();
  return w ? w->ComboGetItemText(m_nID, index) : std::string();
}
// Reads every item's text through the window on each call before searching; with no window the
// count is 0 and the answer CB_ERR.
int CComboBox::FindString(int startAfter, const std::string& prefix) const {
  std::vector<std::string> items;
  const int n = GetCount();
  for (int i = 0; i < n; ++i) items.push_back(GetLBText(i));
  return FindItemByPrefix(items, startAfter, prefix);
}

void CProgressCtrl::SetPos(int pos) {
  if (DialogWindow* w = Window()) w->SetProgressPos(m_nID, pos);
}
int CProgressCtrl::GetPos() const {
  DialogWindow* w = Window();
  return w ? w->GetProgressPos(m_nID) : 0;
}
void CProgressCtrl::UpdateWindow() {
  if (DialogWindow* w = Window()) w->RepaintControl(m_nID);
}

// --- data exchange ----------------------------------------------------------------------

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
  // Binds only once; later exchanges keep the control's first dialog and id.
  if (!control.IsAttached()) control.Attach(pDX->m_pDlgWnd, id);
}

// Saving reads the control into value; otherwise value is written into the control.
void DDX_Text(CDataExchange* pDX, int id, std::string& value) {
  if (pDX->m_bSaveAndValidate) {
    value = pDX->m_pDlgWnd->GetDlgItemText(id);
  } else {
    pDX->m_pDlgWnd->SetDlgItemText(id, value);
  }
}

// --- the dialog -------------------------------------------------------------------------

CDialog::CDialog(const DialogTemplate& tpl, CDialog* parent) : m_template(tpl), m_pParent(parent) {}

CDialog::~CDialog() = default;

int CDialog::DoModal() {
  DialogHost* host = GetDialogHost();
  if (!host) return -1;
  return host->RunModal(*this, m_pParent);
}

// The first table entry with this kind and id wins, and its thunk's result is returned. Otherwise
// only OK and Cancel commands, system commands and paint get default handling, and the answer is
// 0.
std::intptr_t CDialog::Dispatch(EventKind kind, int id, const EventArgs& args) {
  if (const EventTable* table = GetEventTable()) {
    for (std::size_t i = 0; i < table->count; ++i) {
      const EventEntry& e = table->entries[i];
      if (e.kind == kind && e.id == id) return e.thunk(*this, args);
    }
  }
  switch (kind) {
    case EventKind::Command:
      if (id == IDOK) OnOK();
      if (id == IDCANCEL) OnCancel();
      return 0;
    case EventKind::SysCommand:
      OnSysCommand(args.nID, args.lParam);
      return 0;
    case EventKind::Paint:
      OnPaint();
      return 0;
    case EventKind::QueryDragIcon:
    case EventKind::SelChange:
    case EventKind::Timer:
      return 0;
  }
  return 0;
}

bool CDialog::DestroyWindow() { return m_pWnd != nullptr; }

// The template's combo items go in, in template order, before UpdateData(false) writes the members
// into the controls.
bool CDialog::OnInitDialog() {
  for (std::size_t i = 0; i < m_template.initItemCount; ++i) {
    const ComboInitItem& item = m_template.initItems[i];
    if (m_pWnd) m_pWnd->ComboAddString(item.id, item.text);
  }
  UpdateData(false);
  return true;
}

void CDialog::DoDataExchange(CDataExchange*) {}

// The dialog stays open when the exchange fails, which here happens only when there is no window.
void CDialog::OnOK() {
  if (!UpdateData(true)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

const EventTable* CDialog::GetEventTable() const { return nullptr; }

// The answer is false only without a window; it is true whatever DoDataExchange does.
bool CDialog::UpdateData(bool saveAndValidate) {
  if (!m_pWnd) return false;
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return true;
}

void CDialog::EndDialog(int result) {
  if (m_pWnd) m_pWnd->EndDialog(result);
}

void CDialog::EnableControl(int id, bool enable) {
  if (m_pWnd) m_pWnd->EnableControl(id, enable);
}

bool CDialog::IsControlEnabled(int id) const { return m_pWnd && m_pWnd->IsControlEnabled(id); }

void CDialog::SetDlgItemText(int id, const std::string& text) {
  if (m_pWnd) m_pWnd->SetControlText(id, text);
}

std::string CDialog::GetDlgItemText(int id) const { return m_pWnd ? m_pWnd->GetControlText(id) : std::string(); }

// The caller's id serves as the timer's handle; 0 means no window, so no timer was set.
unsigned CDialog::SetTimer(unsigned id, unsigned ms) {
  if (!m_pWnd) return 0;
  m_pWnd->SetTimer(id, ms);
  return id;
}

void CDialog::KillTimer(unsigned id) {
  if (m_pWnd) m_pWnd->KillTimer(id);
}

// Without a window the answer is IDOK, as if the message had been confirmed.
int CDialog::MessageBox(const std::string& text, const std::string& caption) {
  return m_pWnd ? m_pWnd->MessageBox(text, caption) : IDOK;
}

bool CDialog::GetOpenFileName(const std::string& filter, std::string& path) {
  return m_pWnd && m_pWnd->GetOpenFileName(filter, path);
}

void CDialog::SetIcon(IconHandle icon, bool big) {
  if (m_pWnd) m_pWnd->SetIcon(icon, big);
}

bool CDialog::IsIconic() const { return m_pWnd && m_pWnd->IsIconic(); }

int CDialog::GetFocusControl() const { return m_pWnd ? m_pWnd->GetFocusControl() : 0; }

void CDialog::GotoDlgCtrl(int id) {
  if (m_pWnd) m_pWnd->SetFocusControl(id);
}

// The low four bits of a system command are masked off before the test. Close goes through
// Dispatch, so an event-table entry for IDCANCEL handles it as well.
void CDialog::OnSysCommand(unsigned id, std::intptr_t lParam) {
  if ((id & 0xFFF0u) == SC_CLOSE) {
    Dispatch(EventKind::Command, IDCANCEL);  // Close goes the Cancel way
    return;
  }
  if (m_pWnd) m_pWnd->DefaultSysCommand(id, lParam);
}

void CDialog::OnPaint() {
  if (m_pWnd) m_pWnd->DefaultPaint();
}

}  // namespace platform
