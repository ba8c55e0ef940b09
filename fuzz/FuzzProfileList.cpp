// ProfileList.ini: a list file's bytes read as the profile page reads it (a damaged one is moved
// aside), then its entries and selection, and a free identifier found against it.
#include <string>

#include "FuzzSupport.h"
#include "JsonFile.h"
#include "ProfileListFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietDebugOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::ScratchPath("ProfileList.ini");
  fuzz::WriteFile(path, data, size);
  CJsonFile json;
  Json::Value doc;
  CProfileListFile::ReadResult result = CProfileListFile::Read(json, fuzz::WidePath(path).c_str(), doc);
  if (result != CProfileListFile::ReadResult::Usable) return 0;
  const int count = CProfileListFile::EntryCount(doc);
  for (int i = -1; i <= count && i < 300; ++i) {
    CProfileListFile::EntryName(doc, i);
    CProfileListFile::EntryUuid(doc, i);
  }
  CProfileListFile::StoredSelection(doc);
  CProfileListFile::FreeUuid(doc, fuzz::WidePath(fuzz::ScratchFolder()).c_str(), "2024_03_05_09_07_02_045");
  return 0;
}
