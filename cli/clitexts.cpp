/*
 * Holds the command line's texts as a table with one row per Text value, each row an English and a
 * Chinese printf format, and turns a Text and a language code into a formatted string. Form picks
 * the row by the enum's integer value and the column by the language code. Format falls back to
 * English when Form has no column for the code, then measures and fills the result in two
 * vsnprintf passes. CauseWords and CauseLine put a failed open's platform error into words, and
 * OpensForReading obtains such an error by trying the open. The table's row order must match the
 * enum's declaration order.
 */
#include "cli/clitexts.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "platform/openfile.h"

namespace clitexts {
namespace {

// One row of kTexts: the two forms of one text, which must take the same conversions in the same
// order so that one set of arguments fits either.
struct Forms {
  const char* english;
  const char* chinese;
};

// Indexed by Text.
constexpr Forms kTexts[] = {
    {"pass %s  datagram %u/%u  %3u%%  %6.0f datagrams/s  %s left in the pass",
     "第 %s 遍  数据包 %u/%u  %3u%%  %6.0f 包/秒  本遍还剩 %s"},
    {"pass %s: datagram %u/%u (%u%%), %.0f datagrams/s, %s left in the pass",
     "第 %s 遍：数据包 %u/%u (%u%%)，%.0f 包/秒，本遍还剩 %s"},
    {"outage %u: nothing sent from adapter %s for %.1f s", "第 %u 次中断：网卡 %s 已有 %.1f 秒未发出任何数据"},
    {"pass %s complete in %.1f s, %llu datagrams sent", "第 %s 遍完成，用时 %.1f 秒，已发送 %llu 个数据包"},
    {"passes %u-%s complete, %u in %.1f s, %llu datagrams sent",
     "第 %u-%s 遍完成，%u 遍用时 %.1f 秒，已发送 %llu 个数据包"},
    {"outage %u: nothing can be sent from adapter %s (%s); waiting for it",
     "第 %u 次中断：无法从网卡 %s 发送 (%s)；正在等待该网卡"},
    {"sending again from adapter %s after an outage of %.1f s", "网卡 %s 在中断 %.1f 秒后恢复发送"},
    {"cannot send from adapter %s: %s; waiting", "无法从网卡 %s 发送：%s；正在等待"},
    {"adapter %s is %s; not sending from it", "网卡 %s %s；不从该网卡发送"},
    {"sending from adapter %s; the sending thread's scheduling: %s", "从网卡 %s 发送；发送线程的调度方式：%s"},
    {"%u complete pass(es) sent, %u outage(s)%s", "已发送 %u 遍完整数据，中断 %u 次%s"},
    {", %llu event line(s) not written to standard output (%s)", "，%llu 行事件未能写入标准输出 (%s)"},
    {"gave up after %.1f s without adapter %s", "等待 %.1f 秒仍没有网卡 %s，已放弃"},
    {"stopped while adapter %s could not be used for sending (%s)", "已停止，停止时网卡 %s 无法用于发送 (%s)"},
    {"code %d", "错误码 %d"},
    {"stopped before the %u pass(es) asked for were complete", "已停止，所要求的 %u 遍尚未全部完成"},
    {"a pause of %s is shorter than the 1 ms pace devices are built for: they may drop datagrams; give `plan` the "
     "loss measured at this pause",
     "间隔 %s 短于设备设计的 1 ms 节奏：设备可能丢包；请把在此间隔下测得的丢包率交给 `plan`"},
    {"the file path is longer than %u bytes", "文件路径超过 %u 字节"},
    {"send: no number of passes up to %u reaches the confidence asked for; nothing was sent",
     "send: 在 %u 遍以内，没有任何遍数能达到所要求的置信度；未发送任何数据"},
    {"adapter %s is already in use for sending by process %ld (%suser %s); nothing was sent",
     "网卡 %s 已被进程 %ld (%s用户 %s) 用于发送；未发送任何数据"},
    {"another program is sending on adapter %s; nothing was sent", "另一个程序正在网卡 %s 上发送；未发送任何数据"},
    {"cannot start the sending thread", "无法启动发送线程"},
    {"adapter %s has no IPv4 address now: nothing is sent until it has one",
     "网卡 %s 目前没有 IPv4 地址：在它获得地址之前不发送任何数据"},
    {"send: --loss, --devices and --confidence plan the passes: give them with --passes auto (see --help)",
     "send: --loss、--devices 和 --confidence 用于计划遍数：请与 --passes auto 一起使用 (参见 --help)"},
    {"gone", "已不存在"},
    {"without an IPv4 address", "没有 IPv4 地址"},
    {"without link", "没有链路"},
    {"back with another hardware address (%s)", "回来时换了另一个硬件地址 (%s)"},
    {"back on another network (%s)", "回来时接入了另一个网络 (%s)"},
    {"it could not send", "无法发送"},
    {"cannot start the worker for adapter %s: %s", "无法为网卡 %s 启动工作进程：%s"},
    {"every one of the %u adapters reached its target", "全部 %u 个网卡都已达到目标"},
    {"not every adapter reached its target: %s", "并非每个网卡都达到了目标：%s"},
    {"%s (status %d)", "%s (状态 %d)"},
    {"no such file", "没有这个文件"},
    {"permission denied", "没有权限"},
    {"not a regular file", "不是普通文件"},
    {"%s: %u bytes, %u chunk (datagrams per pass)", "%s: %u 字节，%u 个数据块 (每遍的数据包数)"},
    {"%s: %u bytes, %u chunks (datagrams per pass)", "%s: %u 字节，%u 个数据块 (每遍的数据包数)"},
    {"%u device, each losing %s of the datagrams, asked: every device holds every chunk with a chance of at least %s",
     "%u 台设备，每台丢失 %s 的数据包；要求：每台设备收齐每个数据块的概率至少为 %s"},
    {"%u devices, each losing %s of the datagrams, asked: every device holds every chunk with a chance of at least %s",
     "%u 台设备，每台丢失 %s 的数据包；要求：每台设备收齐每个数据块的概率至少为 %s"},
    {"passes   %u (chance %s)", "遍数     %u (概率 %s)"},
    {"passes   not reachable: after %u passes, the most planned, the chance is %s; lower the loss (mend the "
     "network) or the confidence",
     "遍数     无法达到：计划的最多 %u 遍之后，概率为 %s；请降低丢包率 (修复网络) 或置信度"},
    {"time     %s for %u pass at %.0f datagrams per second (a pause of %s)",
     "时间     %s，共 %u 遍，每秒 %.0f 个数据包 (间隔 %s)"},
    {"time     %s for %u passes at %.0f datagrams per second (a pause of %s)",
     "时间     %s，共 %u 遍，每秒 %.0f 个数据包 (间隔 %s)"},
    {"%s cannot be opened", "无法打开 %s"},
    {"%s cannot be opened, or is longer than 2147483647 bytes", "无法打开 %s，或其长度超过 2147483647 字节"},
    {"%s is empty: the sender sends nothing from an empty file", "%s 是空文件：发送程序不会从空文件发送任何数据"},
    {"no plan for these figures", "这些数值给不出计划"},
    {"%llu s", "%llu 秒"},
    {"%llu min %02llu s", "%llu 分 %02llu 秒"},
    {"%llu h %02llu min", "%llu 小时 %02llu 分"},
    {"--", "--"},
};
// Only the count is checked. A row inserted or removed in the wrong place shifts every later text
// by one without failing this assertion, as long as the total still matches.
static_assert(sizeof kTexts / sizeof kTexts[0] == kTextCount, "one row for every Text");

}  // namespace

// Any other word, including an empty one or "ZH", gives 0, English.
int LanguageOf(const std::string& lang) { return lang == "zh" ? 1 : 0; }

const char* Form(Text t, int language) {
  // The enum's value is the row index, so t must be below kTextCount; nothing here checks the
  // bound.
  const Forms& f = kTexts[static_cast<std::size_t>(t)];
  switch (language) {
    case 0: return f.english;
    case 1: return f.chinese;
    // Callers must handle nullptr. Format replaces it with the English form, so for example
    // language code 2 prints English.
    default: return nullptr;
  }
}

std::string Format(int language, Text t, ...) {
  const char* format = Form(t, language);
  if (format == nullptr) format = Form(t, 0);
  // Two lists are needed because the measuring vsnprintf consumes args. again is copied before
  // that pass and is used for the second, writing pass.
  std::va_list args, again;
  va_start(args, t);
  va_copy(again, args);
  // With a null buffer and size 0, vsnprintf writes nothing and returns the length the text would
  // have, without its terminator. A negative result, which is a format error, leaves an empty
  // string.
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // One extra byte is for the terminating null: "code %d" with 42 measures 7 and allocates 8.
  std::vector<char> text(static_cast<std::size_t>(length < 0 ? 0 : length) + 1);
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  // Built from the C string, so the result ends at the first null byte the formatting produced.
  return std::string(text.data());
}

// Three causes get the table's words in the chosen language. Any other cause uses the system's own
// text, or CauseName's words when that text is empty, and these are not translated.
std::string CauseWords(const platform::SystemError& error, int language) {
  switch (error.cause) {
    case platform::ErrorCause::NotFound: return Format(language, Text::CauseNotFound);
    case platform::ErrorCause::PermissionDenied: return Format(language, Text::CausePermissionDenied);
    case platform::ErrorCause::NotRegular: return Format(language, Text::CauseNotRegular);
    default: return error.text.empty() ? platform::CauseName(error.cause) : error.text;
  }
}

std::string CauseLine(const std::string& path, const platform::SystemError& error, int language) {
  // The "upgrade-cli: " prefix and the path are the same in both languages; only the cause is
  // translated.
  return "upgrade-cli: " + path + ": " + CauseWords(error, language);
}

bool OpensForReading(const std::string& path, platform::SystemError* error) {
  std::FILE* file = platform::OpenFileForReading(path.c_str());
  if (file == nullptr) {
    *error = platform::LastSystemError();
    return false;
  }
  // The file is closed at once because only whether it opens matters; nothing is read from it.
  std::fclose(file);
  return true;
}

}  // namespace clitexts
