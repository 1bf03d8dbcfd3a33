// What the image list stores of an image: the complete file with its format
// text, and a thumbnail of the same kind that fits 240 x 240.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace files {

// Longest side of a thumbnail, in pixels.
constexpr uint32_t kThumbnailSide = 240;

// The file whole, its format from its content; -1 for an unknown format or a
// file that cannot be read or is empty.
int ReadImageFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* format);
// The Base64 after the first comma, its format from the prefix before it,
// which must be exactly one of the six; -1 otherwise or when nothing decodes.
int DecodeImageDataUrl(const std::string& text, std::vector<uint8_t>* bytes, std::string* format);
// The prefix of the format (none for an unknown one) and the bytes' Base64.
std::string StoredDataUrl(const std::string& format, const std::vector<uint8_t>& bytes);

// Fits w x h into 240 x 240 keeping the aspect ratio; never enlarges.
void ThumbnailSize(uint32_t w, uint32_t h, uint32_t* tw, uint32_t* th);
// The thumbnail of an image file, coded in the file's own format.
int MakeThumbnail(const std::string& path, std::vector<uint8_t>* thumb);
// The same for a file given as bytes.
int MakeThumbnailOfBytes(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* thumb);

}  // namespace files
