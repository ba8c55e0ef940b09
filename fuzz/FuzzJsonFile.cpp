// The JSON file reader: a file's bytes to a document, and the document written back as a file's text.
#include <string>

#include "JsonFile.h"
#include "plat/debug.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::SetDebugSink([](const std::string&) {});  // the reader logs what it refuses
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Json::Value document = CJsonFile::ParseJsonText(std::string(reinterpret_cast<const char*>(data), size));
  std::string text = CJsonFile::FileText(document);
  // What was written must read again.
  if (!document.isNull() && CJsonFile::ParseJsonText(text).isNull()) __builtin_trap();
  return 0;
}
