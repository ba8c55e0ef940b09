// The skin's texts in one language at a time: every text or tooltip a layout gives a control that
// resolves language keys is a key of both language files, the literal texts (resource text off: numbers,
// units, key caps, symbols) read the same in every language, and the English file holds no Han text.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <strings.h>

namespace {

const std::filesystem::path kSkin = SKIN_SOURCE_DIR;

std::map<std::string, std::string> LanguageTable(const char* file) {
  std::map<std::string, std::string> table;
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_file((kSkin / file).c_str())) << file;
  for (pugi::xml_node text : doc.document_element().children("Text"))
    table[text.attribute("key").as_string()] = text.attribute("value").as_string();
  return table;
}

// A Han character in UTF-8: U+3400-U+9FFF (three bytes from E3 90 80 to E9 BF BF) or U+F900-U+FAFF.
bool HasHan(const std::string& text) {
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(text[i]), b1 = static_cast<unsigned char>(text[i + 1]);
    if ((b0 >= 0xE4 && b0 <= 0xE9) || (b0 == 0xE3 && b1 >= 0x90) || (b0 == 0xEF && b1 >= 0xA4 && b1 <= 0xAB))
      return true;
  }
  return false;
}

// Whether a control of that tag resolves its text as a key: the skin turns it on for every control
// ("resourcetext" on res.xml's root), edits show what a user types, and a layout may turn it off.
bool ResolvesKeys(const pugi::xml_node& node) {
  const std::string tag = node.name();
  if (strcasecmp(tag.c_str(), "Edit") == 0 || strcasecmp(tag.c_str(), "RichEdit") == 0) return false;
  const pugi::xml_attribute flag = node.attribute("resourcetext");
  return flag.empty() || flag.as_bool();
}

// Literal texts: numbers with units, key caps, colour channels and symbols, the same in every language.
bool LanguageNeutral(const std::string& text) {
  static const std::regex neutral(R"(([0-9%<>=+.:x-]+|[0-9]+ ?(Hz|ms|min)|Ctrl|Shift|Alt|Win|R|G|B|\.\.\.))");
  return std::regex_match(text, neutral);
}

TEST(SkinLanguage, EveryLayoutTextIsAKeyOfBothLanguagesOrReadsTheSameInBoth) {
  const auto cn = LanguageTable("lan_cn.xml"), en = LanguageTable("lan_en.xml");
  ASSERT_FALSE(cn.empty());
  std::set<std::string> cnKeys, enKeys;
  for (const auto& [key, value] : cn) cnKeys.insert(key);
  for (const auto& [key, value] : en) {
    enKeys.insert(key);
    EXPECT_FALSE(HasHan(value)) << "lan_en.xml: " << key << " = " << value;
  }
  EXPECT_EQ(cnKeys, enKeys) << "the two language files hold other keys";

  size_t layouts = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kSkin)) {
    const std::filesystem::path& path = entry.path();
    const std::string file = path.lexically_relative(kSkin).string();
    // The language files, the resource list, and the UI library's own test layout are no layouts shown.
    if (path.extension() != ".xml" || file.rfind("lan_", 0) == 0 || file == "res.xml" || file.rfind("XML/Test/", 0) == 0)
      continue;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(path.c_str())) << file;
    ++layouts;
    for (const pugi::xpath_node& found : doc.select_nodes("//*")) {
      const pugi::xml_node node = found.node();
      for (const char* attribute : {"text", "tooltip"}) {
        const std::string text = node.attribute(attribute).as_string();
        if (text.empty()) continue;
        const std::string where = file + ": " + node.name() + " \"" + node.attribute("name").as_string() + "\" " +
                                  attribute + "=\"" + text + "\"";
        // The mouse pages find their logo button by this tooltip; what it shows they set themselves.
        if (std::string(node.attribute("name").as_string()) == "mouse_logo_btn" && text == "logo") continue;
        if (!ResolvesKeys(node)) {
          EXPECT_TRUE(LanguageNeutral(text)) << where << " is a literal text: make it a language key";
        } else if (!LanguageNeutral(text)) {
          EXPECT_TRUE(cn.count(text) && en.count(text)) << where << " is no key of both language files";
        }
      }
    }
  }
  EXPECT_GT(layouts, 0u) << "no layouts under " << kSkin;
}

}  // namespace
