/*
 * Writes indented XML to a file that CloseFile commits and AbandonFile gives up. Section calls
 * wrap the tag calls and keep the indent depth, and the bytes pass through Put, which drops them
 * when no file is open. Names and ready-made markup go out through PutText as they are, while
 * values and element text go through PutEscaped. Optional sections form a chain from the innermost
 * outwards, and their tags are written only once something is output inside them.
 */
#include "export/XMLWriter.h"

#include <cstdio>
#include <string>

#include "Code/Unicode/Utils/ResStrings.h"
#include "Code/Unicode/Utils/UniString.h"
#include "document/NiffWriterError.h"
#include "export/MusicXMLStrings.h"
#include "platform/Msgs.h"
#include "platform/SafeFile.h"

namespace {

bool IsAsciiAlnum(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// Characters XML 1.0 allows in a document, as code points.
bool IsXMLDocumentChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

void AppendCharRef(std::u16string& out, char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "&#x%04x;", static_cast<unsigned>(c));
  for (const char* p = buf; *p; ++p) out += static_cast<char16_t>(*p);
}

// Escapes one character (a surrogate pair counts as one) and answers how
// many units it took. A pair is written as one reference of its code point,
// since a reference to a lone surrogate or a control character is not
// well-formed XML; those become U+FFFD.
size_t EscapeChar(const char16_t* text, std::u16string& out) {
  char16_t c = text[0];
  if (CXMLWriter::IsValidXMLChar(c)) {
    out += c;
    return 1;
  }
  switch (c) {
    case u'"': out += u"&quot;"; return 1;
    case u'&': out += u"&amp;"; return 1;
    case u'\'': out += u"&apos;"; return 1;
    case u'<': out += u"&lt;"; return 1;
    case u'>': out += u"&gt;"; return 1;
    default: break;
  }
  // Looking at text[1] cannot run past the string, since a high surrogate at the end is followed
  // by the terminating zero.
  if (c >= 0xD800 && c <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
    // For the pair D834 DD1E, 0x34 shifted gives 0xD000; adding 0x10000 and 0x11E gives 0x1D11E.
    AppendCharRef(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[1]) - 0xDC00));
    return 2;
  }
  AppendCharRef(out, IsXMLDocumentChar(c) ? char32_t(c) : char32_t(0xFFFD));
  return 1;
}

std::u16string Escaped(const char16_t* text) {
  std::u16string out;
  if (!text) return out;
  for (size_t i = 0; text[i];) i += EscapeChar(text + i, out);
  return out;
}

}  // namespace

// --- Optional sections ------------------------------------------------------

void CXMLOptionalSection::Open(CXMLWriter& writer) {
  // The parent comes first, so that outer opening tags precede inner ones; the calls climb the
  // chain until they meet a section already open.
  if (m_Parent) m_Parent->OnOutput(writer);
  writer.StartXMLSection(m_Name);
  m_Open = true;
}

void CXMLOptionalSection::Close(CXMLWriter& writer) {
  writer.EndXMLSection(m_Name);
  m_Open = false;
}

void CXMLOptionalSection::End(CXMLWriter& writer) {
  // A section that saw no output was never opened, so it leaves neither tag in the file.
  if (m_Open) Close(writer);
}

void CXMLOptionalSection::OnOutput(CXMLWriter& writer) {
  if (!m_Open) Open(writer);
}

// --- The writer -------------------------------------------------------------

CXMLWriter::CXMLWriter() = default;
CXMLWriter::~CXMLWriter() = default;

bool CXMLWriter::OpenFile(const char16_t* path) {
  // An earlier file that was not closed is given up, not committed.
  AbandonFile();
  m_File.reset(new CSafeFileWriter(path, false));
  if (m_File->Stream()) return true;
  m_File.reset();
  char16_t head[128];
  UniLoadString(nullptr, 661, head, 128);
  std::u16string text = std::u16string(head) + (path ? path : u"");
  Error_Report(0, text.c_str());
  return false;
}

bool CXMLWriter::CloseFile() {
  if (!m_File) return false;
  file_error* e = m_File->Commit();
  // A null result from Commit means success; the file writer is released either way, so a second
  // CloseFile answers false.
  m_File.reset();
  return e == nullptr;
}

void CXMLWriter::AbandonFile() {
  if (m_File) m_File->Abandon();
  m_File.reset();
}

bool CXMLWriter::IsOpen() const { return m_File && m_File->Stream(); }

void CXMLWriter::Put(const std::string& bytes) {
  if (IsOpen() && !bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), m_File->Stream());
}

void CXMLWriter::PutText(const char16_t* text) {
  if (text && *text) Put(UnicodeToAnsi(text));
}

void CXMLWriter::PutEscaped(const char16_t* text) {
  std::u16string escaped = Escaped(text);
  // Escaped text is ASCII, so each unit is one byte.
  Put(std::string(escaped.begin(), escaped.end()));
}

void CXMLWriter::WriteTabs() { Put(std::string(m_Depth > 0 ? m_Depth : 0, '\t')); }

void CXMLWriter::StartXMLTag(const char16_t* name, const char16_t* after) {
  WriteTabs();
  Put("<");
  PutText(name);
  Put(">");
  PutText(after);
}

void CXMLWriter::StartXMLTagWithParam(const char16_t* name, const char16_t* value,
                                      const char16_t* prefix, const char16_t* tail,
                                      const char16_t* after) {
  WriteTabs();
  Put("<");
  // The name holds the element and the attribute together, since the equals sign follows it
  // directly: the name "part id" with prefix P and value 1 gives part id="P1".
  PutText(name);
  Put("=\"");
  PutText(prefix);
  PutEscaped(value);  // an attribute value must not end the quotes
  Put("\"");
  // Goes out unescaped after the closing quote, so further attributes in it must bring their own
  // leading space and quotes.
  PutText(tail);
  Put(">");
  PutText(after);
}

void CXMLWriter::StartXMLTagWithParam(const char16_t* name, int value, const char16_t* prefix,
                                      const char16_t* tail, const char16_t* after) {
  std::string digits = std::to_string(value);
  std::u16string text(digits.begin(), digits.end());
  StartXMLTagWithParam(name, text.c_str(), prefix, tail, after);
}

void CXMLWriter::EndXMLTag(const char16_t* name, bool inlineTag) {
  // Tabs before an inline closing tag would become part of the element's text.
  if (!inlineTag) WriteTabs();
  Put("</");
  PutText(name);
  Put(">\r\n");
}

void CXMLWriter::StartXMLSection(const char16_t* name) {
  StartXMLTag(name, MXMLSTR_NEWLINE);
  ++m_Depth;
}

void CXMLWriter::StartXMLSectionWithParam(const char16_t* name, const char16_t* value,
                                          const char16_t* prefix, const char16_t* tail) {
  StartXMLTagWithParam(name, value, prefix, tail, MXMLSTR_NEWLINE);
  ++m_Depth;
}

void CXMLWriter::StartXMLSectionWithParam(const char16_t* name, int value,
                                          const char16_t* prefix, const char16_t* tail) {
  StartXMLTagWithParam(name, value, prefix, tail, MXMLSTR_NEWLINE);
  ++m_Depth;
}

void CXMLWriter::EndXMLSection(const char16_t* name) {
  // Lowered first, so the closing tag lines up with its opening tag.
  --m_Depth;
  EndXMLTag(name, false);
}

void CXMLWriter::WriteXMLTagString(const char16_t* name, const char16_t* text,
                                   const char16_t* closing) {
  StartXMLTag(name);
  PutEscaped(text);
  // A name that carries attributes needs a separate closing name, because an XML end tag may hold
  // none.
  EndXMLTag(closing ? closing : name, true);
}

// Step letters pass unchanged; anything else is escaped like text, so the
// file stays ASCII and well-formed.
void CXMLWriter::WriteXMLTagChar(const char16_t* name, char16_t character,
                                 const char16_t* closing) {
  // A zero character gives an empty element, and half a surrogate pair comes out as U+FFFD.
  char16_t text[2] = {character, 0};
  WriteXMLTagString(name, text, closing);
}

void CXMLWriter::WriteXMLTagInt(const char16_t* name, int value, const char16_t* closing) {
  std::string digits = std::to_string(value);
  std::u16string text(digits.begin(), digits.end());
  WriteXMLTagString(name, text.c_str(), closing);
}

void CXMLWriter::Write(const char16_t* first, const char16_t* second) {
  // Both strings go out unescaped, so the caller must have escaped any free text in them.
  PutText(first);
  PutText(second);
}

char16_t* CXMLWriter::EscapeXMLString(const char16_t* text) {
  std::u16string escaped = Escaped(text);
  // The caller owns the array and frees it with delete[]. Null text gives an empty string, not
  // null.
  char16_t* out = new char16_t[escaped.size() + 1];
  escaped.copy(out, escaped.size());
  out[escaped.size()] = 0;
  return out;
}

bool CXMLWriter::IsValidXMLChar(char16_t c) {
  // A false answer does not mean that XML forbids the character, only that EscapeChar writes it as
  // an entity or a reference.
  if (c < 32 || c > 127) return false;
  if (IsAsciiAlnum(c)) return true;
  for (const char16_t* p = MXMLSTR_VALID_CHARS; *p; ++p)
    if (*p == c) return true;
  return false;
}

void CXMLWriter::StartOptionalSection(CXMLOptionalSection* section) {
  NIFF_ASSERT(section != nullptr, NiffConsistencyError(), "no section");
  // Starting the innermost section again changes nothing, so one EndOptionalSection still ends it.
  if (section == m_Section) return;
  // A section already in the chain would become its own ancestor.
  for (CXMLOptionalSection* s = m_Section; s; s = s->GetParent())
    NIFF_ASSERT(s != section, NiffConsistencyError(), "section started twice");
  section->Start(m_Section);
  m_Section = section;
}

void CXMLWriter::EndOptionalSection() {
  NIFF_ASSERT(m_Section != nullptr, NiffConsistencyError(), "no optional section open");
  CXMLOptionalSection* section = m_Section;
  section->End(*this);
  // The parent becomes current again whether or not this section wrote its tags.
  m_Section = section->GetParent();
}

void CXMLWriter::OnWriteInOptionalSection() {
  NIFF_ASSERT(m_Section != nullptr, NiffConsistencyError(), "no optional section open");
  m_Section->OnOutput(*this);
}
