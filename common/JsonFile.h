// CJsonFile: every JSON file of the program is read and written here. It keeps no state; any
// instance serves, and the operations may also be called on the class.
#pragma once
#include <json/json.h>

#include <cstddef>
#include <string>

#include "UIString.h"

class CJsonFile {
 public:
  // Files above this size are refused by ReadFileText: no file of the program comes near it.
  static constexpr long kMaxFileSize = 16L * 1024 * 1024;
  // The user's files (profiles, lists, macros, settings) stay far below this; a larger one is damaged.
  static constexpr long kMaxUserFileSize = 4L * 1024 * 1024;

  // Whether a parsed user file has the form its reader expects.
  using ShapeTest = bool (*)(const Json::Value& document);
  static bool IsObjectDocument(const Json::Value& document) { return document.isObject(); }

  // The whole file as bytes, cut at its first zero byte; empty when the file cannot be opened or
  // read whole, or when it is larger than kMaxFileSize or its size cannot be told. Every bound here is
  // one of the text: a UTF-8 byte-order mark in front of it does not count.
  static std::string ReadFileText(const DuiLib::CDuiString& path);

  // The parsed document (comments allowed, any value as root); a null value when the file is
  // missing, empty, refused or not valid JSON.
  static Json::Value ReadJsonFile(const DuiLib::CDuiString& path);
  // The same with a bound of its own: a file the user picks to become one of the user's files is read
  // with the bound of what it becomes. `tooLarge` (when given) tells whether it was refused for its size.
  // The file itself is left as it is, whatever it holds.
  static Json::Value ReadJsonFile(const DuiLib::CDuiString& path, long maxSize, bool* tooLarge);
  // A user file's document. A file that is there but cannot be read whole, is empty, larger than
  // kMaxUserFileSize, not JSON, holds a member name that is not UTF-8, or is not of the shape `hasShape` wants (a folder in its place too) is set
  // aside whole (SetDamagedFileAside, logged) and gives a null value, so that the default the caller
  // then writes never replaces what the user had. A missing file gives a null value and nothing else.
  // A reader whose files have bounds (entries, macros, events) passes `trim`, which cuts the document
  // down to what the reader takes and logs what it dropped; when it cut anything, the file as it was is
  // set aside and the cut document takes its place, so that nothing past the bound is lost.
  using Trim = bool (*)(Json::Value& document);
  static Json::Value ReadUserJsonFile(const DuiLib::CDuiString& path, ShapeTest hasShape = IsObjectDocument,
                                      Trim trim = nullptr);

  // The document of a file's bytes, as ReadJsonFile gives it (the text is cut at its first zero byte).
  static Json::Value ParseJsonText(const std::string& text);

  // Who tells the user of a failed write. The program's own saves (profiles, lists, macros, settings)
  // go to the write-failure listener, which hears of a file once per spell of failures; a file the user
  // asked for (an export, a new, copied or imported profile) is told by the caller, at every failure.
  enum class FailureNotice { Listener, Caller };

  // Writes the document in the styled form with CR LF line ends and a blank last line. The text
  // goes to a temporary file beside the target, which then replaces the target, so that a failed
  // or interrupted write leaves the old file as it was (ReplacingTemporary.h: a symbolic link stays a link
  // and its target is replaced; what an interrupted write left is removed by the next save or read). 0 when written, -1 when not. A text larger than
  // `maxSize` is not written and counts as a failed write: what the program writes, its readers take
  // (the user's files are read with kMaxUserFileSize; a file for elsewhere, an export, passes its own).
  static int WriteJsonFile(const DuiLib::CDuiString& path, const Json::Value& document,
                           FailureNotice notice = FailureNotice::Listener, long maxSize = kMaxUserFileSize);
  // Whether the document's file text stays within what a reader of the user's files takes.
  static bool FitsUserFile(const Json::Value& document);

  // The exact bytes that WriteJsonFile puts into a file.
  static std::string FileText(const Json::Value& document);

  // The local time as year_month_day_hour_minute_second_milliseconds ("2024_03_05_09_07_02_045").
  static std::string MakeTimeStampId();

  // The file name without folder and extension ("a.b" for any folder's "a.b.mac").
  static DuiLib::CDuiString GetBaseName(const DuiLib::CDuiString& path);

  // Told (on the writing thread) when a save of the program's own fails while that file's last write
  // worked (or it was not written before), so that the user hears of each failing file once until it
  // saves again, whatever other files failed meanwhile; nullptr for nobody.
  using WriteFailureListener = void (*)(const DuiLib::CDuiString& path);
  static void SetWriteFailureListener(WriteFailureListener listener);

  // Tests only: called after the temporary file is complete and before it replaces the target; a
  // hook that returns false stops the write there, as a crash at that moment would.
  using ReplaceHook = bool (*)(const DuiLib::CDuiString& tempPath);
  static void SetReplaceHookForTesting(ReplaceHook hook);
};
