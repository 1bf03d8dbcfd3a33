#include "files/OcrFiles.h"

namespace ver_2 {

// Text recognition comes with the image processing library; until it is
// there these formats fail cleanly instead of writing a document without text.
int WriteOcrFile(JzImage, const std::string&) { return -1; }

}  // namespace ver_2
