// Texts between the JVM's modified UTF-8 and the library's bytes.
#ifndef VORLINKEX_JNI_JBAPITEXT_H
#define VORLINKEX_JNI_JBAPITEXT_H

#include <string>

// Texts from Java arrive in the JVM's modified UTF-8: NUL as C0 80 and a supplementary character as
// two three-byte surrogates. The library wants standard UTF-8. Returns false when nothing needs
// rewriting, so that the JVM's bytes serve as they are; otherwise fills out with standard UTF-8, in
// which NUL is a 0 byte, a surrogate pair one four-byte sequence and an unpaired surrogate U+FFFD.
bool JBapiModifiedToStandardUtf8(const char* text, std::string& out);

// NewStringUTF takes only valid modified UTF-8: anything else is silently cut short or mangled by
// the JVM. Returns false when text is valid modified UTF-8 already; otherwise fills out with the
// modified UTF-8 of text read as standard UTF-8 (four-byte sequences become surrogate pairs) or,
// when text is not UTF-8 at all, as ISO-8859-1, so that no field's bytes are lost.
bool JBapiToModifiedUtf8(const char* text, std::string& out);

#endif  // VORLINKEX_JNI_JBAPITEXT_H
