// The styled JSON form of the program's files: three-space indentation, right margin 74, object
// members in byte order of their keys, arrays of short scalars on one line, strings as raw UTF-8
// with only the quote, the backslash and control characters escaped (\u with upper-case digits).
// Line ends are '\n'; CJsonFile turns them into CR LF when it writes a file.
#pragma once
#include <json/json.h>

#include <string>
#include <vector>

class StyledJsonWriter {
 public:
  // The document's text, ending in one line end.
  static std::string Write(const Json::Value& root);

  // A string in quotes with the escapes above.
  static std::string QuoteString(const char* text, size_t length);

 private:
  StyledJsonWriter() = default;

  void WriteValue(const Json::Value& value);
  void WriteArrayValue(const Json::Value& value);
  bool IsMultilineArray(const Json::Value& value);
  void PushValue(const std::string& text);
  void WriteIndent();
  void WriteWithIndent(const std::string& text);
  void Indent();
  void Unindent();
  void WriteCommentBeforeValue(const Json::Value& value);
  void WriteCommentAfterValueOnSameLine(const Json::Value& value);
  static bool HasCommentForValue(const Json::Value& value);

  static constexpr unsigned kRightMargin = 74;
  static constexpr unsigned kIndentSize = 3;

  std::string document_;
  std::string indentString_;
  std::vector<std::string> childValues_;
  bool addChildValues_ = false;
};
