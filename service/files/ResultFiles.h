// Result files: the file-name rule, writing a result image in the configured
// format, and Base64 / data-URL coding of files.
#pragma once

#include <functional>
#include <string>

#include "JzBase.h"
#include "JzBaseImage.h"
#include "files/GlobalConfig.h"

namespace files {

// prefix + (uuid | yyyymmddhhmmssmmm) + "." + ext in folder.
std::string FormatSaveFileName(const std::string& folder, const GlobalConfig& config,
                               const JzTime& time, const std::string& uuid, const std::string& ext);
// The file-name rule applied to a complete file: moves `written` to the
// next name of the rule in folder that nothing has yet, never replacing
// anything (a file, a folder or a link of that name makes it try the next
// name). 0 or -1.
int MakeSaveFileName(const GlobalConfig& config, const std::string& folder, const std::string& ext,
                     const std::string& written, std::string* path);
// Writes a new result file: write(staging) fills a fresh hidden name in the
// result folder, and once it succeeded MakeSaveFileName gives the file its
// name. Two writers in the same millisecond get two names, a link planted at
// a predictable name is never followed, and a crash leaves no partial file
// under a result name. 0 or -1; the path is set only on success.
int WriteResultFile(const GlobalConfig& config, bool temp, const std::string& ext,
                    const std::function<bool(const std::string& staging)>& write,
                    std::string* path);
// Writes the image in the configured format; the path is set only on success.
// The file is not registered in the saved-files list.
int SaveImageFile(const GlobalConfig& config, JzImage image, bool temp, std::string* path);

int EncodeFileBase64(const std::string& path, std::string* text);
// An empty text, a malformed text or a short write gives -1 and leaves no file.
int DecodeBase64ToFile(const std::string& text, const std::string& path);
// "data:image/...;base64," + the file's Base64; -1 for a file of no known
// format, an empty file or one that is not a regular file.
int EncodeDataUrl(const std::string& path, std::string* url);
// The same, appended to out in one pass (room for a reply's closing text is
// reserved too); out is unchanged on failure.
int AppendDataUrl(const std::string& path, std::string* out);
// Data-URL prefix of a format code (1..6; others as JPEG), or empty for 0.
std::string DataUrlPrefix(int format);
// Extension of a data-URL prefix (up to and including the comma); "jpg" when unknown.
std::string DataUrlExtension(const std::string& prefix);
// Format code (1..6) of a data-URL prefix that is exactly one of the six, else 0.
int DataUrlFormat(const std::string& prefix);
// The format texts "jpg", "bmp", "png", "tif", "pdf", "ofd" of codes 1..6.
std::string FormatName(int format);
int FormatOfName(const std::string& name);
std::string Base64Text(const void* data, size_t len);

}  // namespace files
