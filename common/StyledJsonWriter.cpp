#include "StyledJsonWriter.h"

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

std::string ScalarText(const Json::Value& value) {
  switch (value.type()) {
    case Json::nullValue:
      return "null";
    case Json::intValue:
      return Json::valueToString(value.asLargestInt());
    case Json::uintValue:
      return Json::valueToString(value.asLargestUInt());
    case Json::realValue:
      return Json::valueToString(value.asDouble());
    case Json::booleanValue:
      return Json::valueToString(value.asBool());
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      if (!value.getString(&begin, &end)) return "\"\"";
      return StyledJsonWriter::QuoteString(begin, static_cast<size_t>(end - begin));
    }
    default:
      return std::string();
  }
}

}  // namespace

std::string StyledJsonWriter::QuoteString(const char* text, size_t length) {
  std::string out;
  out.reserve(length + 2);
  out += '"';
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          // a zero character is escaped too, so that the text survives a round trip
          out += "\\u00";
          out += kHexDigits[c >> 4];
          out += kHexDigits[c & 0x0F];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string StyledJsonWriter::Write(const Json::Value& root) {
  StyledJsonWriter writer;
  writer.WriteCommentBeforeValue(root);
  writer.WriteValue(root);
  writer.WriteCommentAfterValueOnSameLine(root);
  writer.document_ += '\n';
  return std::move(writer.document_);
}

void StyledJsonWriter::WriteValue(const Json::Value& value) {
  if (value.isArray()) {
    WriteArrayValue(value);
    return;
  }
  if (!value.isObject()) {
    PushValue(ScalarText(value));
    return;
  }
  if (value.empty()) {
    PushValue("{}");
    return;
  }
  // The library keeps members sorted by the bytes of their keys.
  WriteWithIndent("{");
  Indent();
  for (auto it = value.begin(); it != value.end();) {
    const Json::Value& child = *it;
    std::string name = it.name();
    WriteCommentBeforeValue(child);
    WriteWithIndent(QuoteString(name.data(), name.size()));
    document_ += " : ";
    WriteValue(child);
    if (++it == value.end()) {
      WriteCommentAfterValueOnSameLine(child);
      break;
    }
    document_ += ',';
    WriteCommentAfterValueOnSameLine(child);
  }
  Unindent();
  WriteWithIndent("}");
}

void StyledJsonWriter::WriteArrayValue(const Json::Value& value) {
  Json::ArrayIndex size = value.size();
  if (size == 0) {
    PushValue("[]");
    return;
  }
  if (IsMultilineArray(value)) {
    WriteWithIndent("[");
    Indent();
    bool hasChildValues = !childValues_.empty();
    for (Json::ArrayIndex index = 0;;) {
      const Json::Value& child = value[index];
      WriteCommentBeforeValue(child);
      if (hasChildValues) {
        WriteWithIndent(childValues_[index]);
      } else {
        WriteIndent();
        WriteValue(child);
      }
      if (++index == size) {
        WriteCommentAfterValueOnSameLine(child);
        break;
      }
      document_ += ',';
      WriteCommentAfterValueOnSameLine(child);
    }
    Unindent();
    WriteWithIndent("]");
  } else {
    document_ += "[ ";
    for (Json::ArrayIndex index = 0; index < size; ++index) {
      if (index > 0) document_ += ", ";
      document_ += childValues_[index];
    }
    document_ += " ]";
  }
}

// An array goes on one line when it is short, holds no non-empty container and no comment.
// The texts of its elements are kept in childValues_ for the caller.
bool StyledJsonWriter::IsMultilineArray(const Json::Value& value) {
  Json::ArrayIndex size = value.size();
  bool isMultiLine = size * 3 >= kRightMargin;
  childValues_.clear();
  for (Json::ArrayIndex index = 0; index < size && !isMultiLine; ++index) {
    const Json::Value& child = value[index];
    isMultiLine = (child.isArray() || child.isObject()) && !child.empty();
  }
  if (!isMultiLine) {
    childValues_.reserve(size);
    addChildValues_ = true;
    size_t lineLength = 4 + (size - 1) * 2;  // "[ " + ", " between elements + " ]"
    for (Json::ArrayIndex index = 0; index < size; ++index) {
      if (HasCommentForValue(value[index])) isMultiLine = true;
      WriteValue(value[index]);
      lineLength += childValues_[index].length();
    }
    addChildValues_ = false;
    isMultiLine = isMultiLine || lineLength >= kRightMargin;
  }
  return isMultiLine;
}

void StyledJsonWriter::PushValue(const std::string& text) {
  if (addChildValues_) {
    childValues_.push_back(text);
  } else {
    document_ += text;
  }
}

void StyledJsonWriter::WriteIndent() {
  if (!document_.empty()) {
    char last = document_.back();
    if (last == ' ') return;  // already indented (after "key : " or an indentation)
    if (last != '\n') document_ += '\n';
  }
  document_ += indentString_;
}

void StyledJsonWriter::WriteWithIndent(const std::string& text) {
  WriteIndent();
  document_ += text;
}

void StyledJsonWriter::Indent() { indentString_ += std::string(kIndentSize, ' '); }

void StyledJsonWriter::Unindent() { indentString_.resize(indentString_.size() - kIndentSize); }

void StyledJsonWriter::WriteCommentBeforeValue(const Json::Value& value) {
  if (!value.hasComment(Json::commentBefore)) return;
  document_ += '\n';
  WriteIndent();
  const std::string comment = value.getComment(Json::commentBefore);
  for (auto it = comment.begin(); it != comment.end(); ++it) {
    document_ += *it;
    if (*it == '\n' && (it + 1) != comment.end() && *(it + 1) == '/') WriteIndent();
  }
  document_ += '\n';
}

void StyledJsonWriter::WriteCommentAfterValueOnSameLine(const Json::Value& value) {
  if (value.hasComment(Json::commentAfterOnSameLine)) {
    document_ += " " + value.getComment(Json::commentAfterOnSameLine);
    // A comment that ends in a space would pass for an indentation: the next member would follow
    // on the comment's line, inside the comment, and be lost when the file is read again.
    if (document_.back() == ' ') document_ += '\n';
  }
  if (value.hasComment(Json::commentAfter)) {
    document_ += '\n';
    document_ += value.getComment(Json::commentAfter);
    document_ += '\n';
  }
}

bool StyledJsonWriter::HasCommentForValue(const Json::Value& value) {
  return value.hasComment(Json::commentBefore) || value.hasComment(Json::commentAfterOnSameLine) ||
         value.hasComment(Json::commentAfter);
}
