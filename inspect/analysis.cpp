/*
 * Builds the version line shown for a firmware file whose kind is chosen by its extension. A trx
 * file is opened and size-checked, its 4-byte model tag is compared, and its version field is
 * read. A bin file is size-checked, then CheckBinFile tries the upgrade-package check and then the
 * image parse, showing a message box when both fail. AnalyseFile dispatches on the kind and turns
 * the outcome into the line: the prefixed version, or the language's size or failure text.
 * GetTrxVersion and GetBinVersion keep only the text.
 */
#include "inspect/analysis.h"

#include <cstdio>
#include <cstring>

#include "inspect/fileio.h"
#include "inspect/filekind.h"
#include "inspect/image.h"
#include "inspect/package.h"
#include "platform/msgbox.h"
#include "platform/openfile.h"
#include "res/texts.h"

namespace inspect {
namespace {

// A language without this text gives an empty string, so callers can concatenate the result
// without a null check.
std::string Text(texts::VersionText t, int nLanguage) {
  const char* text = texts::VersionLineText(t, nLanguage);
  return text ? std::string(text) : std::string();
}

// Only SizeWrong carries kVersionSize; every other outcome carries kVersionError.
SVersionResult Fail(EVersionOutcome outcome) {
  return {outcome, outcome == EVersionOutcome::SizeWrong ? kVersionSize : kVersionError};
}

// The size test of a kind. A length that cannot be told (beyond what the C library's long
// holds) is out of limits; so is any length of 4 GiB or more, which a 32-bit size would
// have shown as a small number.
bool SizeWithin(std::FILE* file, std::uint64_t qwMin, std::uint64_t qwMax) {
  std::uint64_t qwLength = 0;
  if (!MeasureFile(file, qwLength)) return false;
  return qwLength >= qwMin && qwLength <= qwMax;
}

}  // namespace

// The file is closed on every path after it opens. An unreadable path and a wrong tag both give
// Error, while a length outside the trx limits gives SizeWrong.
SVersionResult ReadTrxVersion(const char* pszPath, int nLanguage) {
  const std::string strPrefix = Text(texts::VersionText::Prefix, nLanguage);
  std::FILE* file = platform::OpenFileForReading(pszPath);
  if (file == nullptr) return Fail(EVersionOutcome::Error);
  if (!SizeWithin(file, kTrxMinSize, kTrxMaxSize)) {
    std::fclose(file);
    return Fail(EVersionOutcome::SizeWrong);
  }
  // Zeroing first means a short read leaves zeros, so a truncated tag fails the comparison instead
  // of matching stale stack bytes.
  char buffer[32];
  std::memset(buffer, 0, sizeof buffer);
  std::fseek(file, kTrxTagOffset, SEEK_SET);
  (void)std::fread(buffer, 1, kTrxTagFieldSize, file);
  if (std::memcmp(buffer, kTrxModelTag, 4) != 0) {
    std::fclose(file);
    return Fail(EVersionOutcome::Error);
  }
  // Cleared again so that tag bytes cannot bleed into the version text when the version read comes
  // up short.
  std::memset(buffer, 0, sizeof buffer);
  std::fseek(file, kTrxVersionOffset, SEEK_SET);
  (void)std::fread(buffer, 1, kTrxVersionFieldSize, file);
  std::fclose(file);
  // A version field without a NUL gives its 32 bytes and no more.
  std::size_t len = 0;
  while (len < kTrxVersionFieldSize && buffer[len] != '\0') ++len;
  return {EVersionOutcome::Version, strPrefix + std::string(buffer, len)};
}

// The first open only proves that the path is readable; an unreadable file returns 0 without a
// box. The package check runs first and the image parse only if it fails, and the first one
// returning 1 supplies the version.
int CheckBinFile(const char* pszPath, std::string& strVersion, int nLanguage, const MessageBoxFn& box) {
  char szVersion[kVersionBufferSize];
  std::memset(szVersion, 0, sizeof szVersion);
  std::FILE* file = platform::OpenFileForReading(pszPath);
  if (file == nullptr) return 0;
  std::fclose(file);

  if (VerifyUpgradeFile(pszPath, szVersion, sizeof szVersion) == 1 ||
      ParseImageFile(pszPath, szVersion, sizeof szVersion) == 1) {
    // Termination is forced at the last byte whatever either parser wrote.
    szVersion[sizeof szVersion - 1] = '\0';
    strVersion = szVersion;
    return 1;
  }

  // The box appears only when both the message and the caption exist for the language; the result
  // is 0 either way.
  const char* text = texts::VersionLineText(texts::VersionText::FileInvalid, nLanguage);
  const char* caption = texts::CaptionText(texts::Caption::Error, nLanguage);
  if (text != nullptr && caption != nullptr) {
    std::fflush(stdout);  // the trace so far comes before the box
    // A caller-supplied box takes the place of the platform's unowned box, for example to attach
    // it to a window.
    if (box) {
      box(text, caption);
    } else {
      platform::ShowUnownedMessageBox(text, caption);
    }
  }
  return 0;
}

// The size is checked on its own handle, which is closed before CheckBinFile reopens the path. A
// size failure returns SizeWrong without showing any box.
SVersionResult ReadBinVersion(const char* pszPath, int nLanguage, const MessageBoxFn& box) {
  const std::string strPrefix = Text(texts::VersionText::Prefix, nLanguage);
  std::FILE* file = platform::OpenFileForReading(pszPath);
  if (file == nullptr) return Fail(EVersionOutcome::Error);
  const bool bSizeOk = SizeWithin(file, kBinMinSize, kBinMaxSize);
  std::fclose(file);
  if (!bSizeOk) return Fail(EVersionOutcome::SizeWrong);
  std::string strVersion;
  if (CheckBinFile(pszPath, strVersion, nLanguage, box) != 1) return Fail(EVersionOutcome::Error);
  return {EVersionOutcome::Version, strPrefix + strVersion};
}

std::string GetTrxVersion(const char* pszPath, int nLanguage) {
  return ReadTrxVersion(pszPath, nLanguage).strText;
}

std::string GetBinVersion(const char* pszPath, int nLanguage, const MessageBoxFn& box) {
  return ReadBinVersion(pszPath, nLanguage, box).strText;
}

SFileAnalysis AnalyseFile(const char* pszPath, const std::string& strFileExt, int nLanguage,
                          const MessageBoxFn& box) {
  SFileAnalysis result;
  result.nFileKind = FileKindOf(strFileExt);
  SVersionResult version;
  switch (result.nFileKind) {
    case kFileKindTrx: version = ReadTrxVersion(pszPath, nLanguage); break;
    case kFileKindBin: version = ReadBinVersion(pszPath, nLanguage, box); break;
    default: break;  // no kind: the failure text at once
  }
  // The policy follows the kind alone, whatever the version outcome was.
  result.nFilePolicy = FilePolicyOfKind(result.nFileKind);
  result.eOutcome = version.eOutcome;
  // Only the outcome chooses the line; for example, a SizeWrong from either reader gives the
  // language's size text.
  switch (version.eOutcome) {
    case EVersionOutcome::Version: result.strVersionLine = version.strText; break;
    case EVersionOutcome::SizeWrong: result.strVersionLine = Text(texts::VersionText::SizeWrong, nLanguage); break;
    case EVersionOutcome::Error: result.strVersionLine = Text(texts::VersionText::Failure, nLanguage); break;
  }
  return result;
}

}  // namespace inspect
