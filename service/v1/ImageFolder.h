// The legacy image folders: one folder of numbered pages per name, listed in
// display order by images.txt.
#pragma once

#include <string>
#include <vector>

#include "JzBaseImage.h"
#include "jzutil/ImagePtr.h"

namespace ver_1 {

using ImageList = std::vector<std::string>;

// documents/<process>/<name as one path component>/, or empty when the name
// cannot be one (empty, or too long). Any name, a device name such as
// "escl:https://host:443" included, stays inside the image folders, and two
// names never share a folder.
std::string ImageFolder(const std::string& name);

// The list of a folder ("" reads as empty). Lines longer than 255 bytes are
// cut as they always were; empty lines are skipped.
ImageList ReadImageList(const std::string& folder);
// Replaces the list through a temporary file and a rename, so a reader never
// sees half a list. 0 or -1.
int WriteImageList(const std::string& folder, const ImageList& list);

// "<largest listed number + 1>.<ext>".
std::string NextImageName(const ImageList& list, const std::string& ext);

// Saves a page under folder + name through a temporary file renamed over the
// name only when the whole write succeeded, so a failed write never leaves a
// broken page or destroys the one it replaces. Creates the folder. 0 or -1.
int SavePage(JzImage image, const std::string& folder, const std::string& name);
// Saves a page as JPEG the same way and gives the data URL of the very bytes
// written, so the page is coded once. 0, or -1 with nothing written.
int SaveJpegPage(JzImage image, const std::string& folder, const std::string& name,
                 std::string* data_url);
// Writes bytes the same way (folder not created). 0 or -1.
int WritePageBytes(const std::string& path, const void* data, size_t size);
// A page of the folder as RGB; null when the name is no single component or
// the file cannot be loaded.
jzutil::ImagePtr LoadPage(const std::string& folder, const std::string& name);

// "data:image/jpeg;base64," + the image as JPEG; only the prefix when coding fails.
std::string JpegDataUrl(JzImage image);

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* bytes);
std::string Base64(const void* data, size_t size);

}  // namespace ver_1
