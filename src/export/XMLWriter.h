// A small XML text writer: tab indentation, CR LF line ends, ASCII output.
//
// Element names come from the caller (the MXMLSTR_ table) and may carry
// attribute text ("slur type=\"start\" number"); they are written between the
// angle brackets as they stand. Text content is escaped so that the file
// holds only ASCII: the unescaped set is ASCII letters and digits, the blank
// and MXMLSTR_VALID_CHARS; the five markup characters become entity
// references and every other character a numeric reference "&#x%04x;".
//
// The output goes to a temporary file beside the target. CloseFile renames
// it over the target only when every byte was written, so a failed or
// abandoned export (an exception, AbandonFile, or the writer's destruction
// without CloseFile) leaves the user's old file exactly as it was.
//
// Optional sections are elements written only when something is written
// inside them: StartOptionalSection makes a section current, and each
// write that belongs inside calls OnWriteInOptionalSection first, which
// opens the outermost unopened section down to the current one.
#ifndef TALLOWMERE_EXPORT_XMLWRITER_H
#define TALLOWMERE_EXPORT_XMLWRITER_H

#include <memory>
#include <string>

class CSafeFileWriter;
class CXMLWriter;

class CXMLOptionalSection {
 public:
  explicit CXMLOptionalSection(const char16_t* name) : m_Name(name) {}
  virtual ~CXMLOptionalSection() = default;
  // Writes the start tag (after the unopened ancestors') and marks it open.
  virtual void Open(CXMLWriter& writer);
  virtual void Close(CXMLWriter& writer);

  void Start(CXMLOptionalSection* parent) { m_Parent = parent; }
  void End(CXMLWriter& writer);
  void OnOutput(CXMLWriter& writer);
  CXMLOptionalSection* GetParent() const { return m_Parent; }
  bool IsOpen() const { return m_Open; }

 protected:
  const char16_t* m_Name;
  CXMLOptionalSection* m_Parent = nullptr;
  bool m_Open = false;
};

class CXMLWriter {
 public:
  CXMLWriter();
  ~CXMLWriter();
  CXMLWriter(const CXMLWriter&) = delete;
  CXMLWriter& operator=(const CXMLWriter&) = delete;

  // Starts the output for the program path `path` (dropping any output not
  // yet closed). When the file cannot be created, shows message 661 with the
  // path (Error_Report) and answers false.
  bool OpenFile(const char16_t* path);
  // Completes the output: true only when every byte reached the disc and the
  // file replaced the target. On false the target is untouched and fl_error
  // (platform/File.h) holds the failure's text; nothing is shown.
  bool CloseFile();
  // Drops the output; the target is untouched.
  void AbandonFile();
  bool IsOpen() const;

  void WriteTabs();
  void StartXMLTag(const char16_t* name, const char16_t* after = nullptr);
  void StartXMLTagWithParam(const char16_t* name, const char16_t* value, const char16_t* prefix,
                            const char16_t* tail, const char16_t* after = nullptr);
  void StartXMLTagWithParam(const char16_t* name, int value, const char16_t* prefix,
                            const char16_t* tail, const char16_t* after = nullptr);
  void EndXMLTag(const char16_t* name, bool inlineTag);
  void StartXMLSection(const char16_t* name);
  void StartXMLSectionWithParam(const char16_t* name, const char16_t* value,
                                const char16_t* prefix, const char16_t* tail);
  void StartXMLSectionWithParam(const char16_t* name, int value, const char16_t* prefix,
                                const char16_t* tail);
  void EndXMLSection(const char16_t* name);
  // One element on one line; `closing` defaults to `name`.
  void WriteXMLTagString(const char16_t* name, const char16_t* text,
                         const char16_t* closing = nullptr);
  void WriteXMLTagChar(const char16_t* name, char16_t character,
                       const char16_t* closing = nullptr);
  void WriteXMLTagInt(const char16_t* name, int value, const char16_t* closing = nullptr);
  // Both texts as they stand (declaration, document type line, beam values).
  void Write(const char16_t* first, const char16_t* second = nullptr);
  void Indent() { ++m_Depth; }
  void UnIndent() { --m_Depth; }
  int GetDepth() const { return m_Depth; }

  // A new[] array with the escaped text; the caller frees it with delete[].
  static char16_t* EscapeXMLString(const char16_t* text);
  static bool IsValidXMLChar(char16_t c);

  void StartOptionalSection(CXMLOptionalSection* section);
  // Both throw CNiffWriterError (class 0, reason 0) when no section is current.
  void EndOptionalSection();
  void OnWriteInOptionalSection();
  CXMLOptionalSection* GetCurrentOptionalSection() const { return m_Section; }

 private:
  void Put(const std::string& bytes);
  void PutText(const char16_t* text);     // through the system code page
  void PutEscaped(const char16_t* text);  // escaped, ASCII

  std::unique_ptr<CSafeFileWriter> m_File;
  int m_Depth = 0;
  CXMLOptionalSection* m_Section = nullptr;
};

#endif
