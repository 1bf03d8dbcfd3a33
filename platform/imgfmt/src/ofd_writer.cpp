// OFD (GB/T 33190) documents of image pages. libzip writes the archive only
// when it is closed, so each page's image goes to a file in a private
// temporary folder as it comes and the archive takes it from there: memory
// holds one page at a time whatever the page count.
//
// Layout: OFD.xml -> Doc_0/Document.xml (page list, resources) ->
// Doc_0/Pages/Page_N/Content.xml (one ImageObject filling the page) and
// Doc_0/DocumentRes.xml (MultiMedia entries) -> Doc_0/Res/Image_N.jpg|png.
#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "JzBase.h"
#include "codecs.h"
#include "file_io.h"
#include "page_writer.h"

namespace jzimgfmt {
namespace {

// This URI is the namespace on the root element of every XML part written.
constexpr const char* kNamespace = "http://www.ofdspec.org/2016";

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The function measures the text first, then writes it. Both passes consume a va_list, hence the
// copy. A negative length from an encoding error yields an empty string.
std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // size()+1 lets vsnprintf write its terminator into the slot std::string keeps after its last
    // character.
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    va_end(args);
    return out;
}

// This record is kept per page until Finish, which writes all the XML from it. mm_per_pixel maps
// the text boxes from image pixels to page units.
struct OfdPage {
    double width_mm;
    double height_mm;
    bool png;
    double mm_per_pixel;
    std::vector<PageText> text;
};

// XML character data; control characters XML cannot hold become spaces.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
        }
    }
    return out;
}

size_t CodePoints(const std::string& text) {
    size_t n = 0;
    // This counts every byte that is not a continuation byte (10xxxxxx). For example, "中a" is four
    // bytes and two code points.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// Each page uses four IDs: page, layer, image object, multimedia resource.
// Text layers follow all pages: one font, then one ID per text object.
int PageId(size_t i) { return static_cast<int>(4 * i + 1); }
// Page 1 uses the IDs 5, 6, 7 and 8, so IDs never collide across pages.
int LayerId(size_t i) { return static_cast<int>(4 * i + 2); }
int ObjectId(size_t i) { return static_cast<int>(4 * i + 3); }
int MediaId(size_t i) { return static_cast<int>(4 * i + 4); }

// The same name is used for the temporary file, the archive entry under Doc_0/Res, and the
// MediaFile in the resource list.
std::string MediaName(size_t i, bool png) { return Format("Image_%zu.%s", i, png ? "png" : "jpg"); }

class TempFolder {
  public:
    // mkdtemp replaces the XXXXXX in place, so the pattern's buffer must be writable. On failure,
    // path_ stays empty.
    bool Create() {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "jzofdXXXXXX").string();
        if (ec || !::mkdtemp(pattern.data())) return false;
        path_ = pattern;
        return true;
    }
    // The folder and the page images in it are removed here. libzip reads those files only in
    // zip_close, so this must come after the archive is closed or discarded.
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

class OfdPageWriter : public PageWriter {
  public:
    ~OfdPageWriter() override {
        // This drops an archive that Finish never closed. Finish nulls zip_ on every path, so the
        // archive is never freed twice.
        if (zip_) zip_discard(zip_);
    }

    // The staged file is made now, so an unwritable path fails here rather
    // than after every page was encoded; libzip replaces it when it closes
    // the archive, and Finish() renames it into place.
    bool Open(const char* path) {
        // The file descriptor is closed because libzip opens the staged path by name. ZIP_TRUNCATE
        // discards the empty file's contents.
        if (!temp_.Create() || !staged_.Create(path)) return false;
        ::close(staged_.ReleaseFd());
        int error = 0;
        zip_ = zip_open(staged_.TempPath().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        return zip_ != nullptr;
    }
    int Kind() const override { return JZ_FMT_OFD; }

    bool AddPage(JzImage image, const JzSaveOptions& options) override {
        return AddPageWithText(image, options, {});
    }

    bool AddPageWithText(JzImage image, const JzSaveOptions& options,
                         std::vector<PageText> text) override {
        if (!zip_ || !image) return false;
        // Bilevel pages are stored as PNG. All other pages are stored as JPEG at the requested
        // quality.
        bool png = InfoOf(image).type == JZ_IMAGE_BW;
        Bytes png_bytes;
        JpegBytes jpeg;
        if (!(png ? EncodePng(image, png_bytes) : EncodeJpeg(image, options.jpeg_quality, jpeg)))
            return false;
        ByteView coded = png ? ByteView{png_bytes.data(), png_bytes.size()} : jpeg.View();
        size_t index = pages_.size();
        std::string file = temp_.Path() + "/" + MediaName(index, png);
        // Each coded page goes to disk, so its bytes are freed when this call returns.
        // zip_source_file reads the whole file (length -1) only when the archive is closed.
        if (!WriteWholeFile(file.c_str(), coded)) return false;
        zip_source_t* source = zip_source_file(zip_, file.c_str(), 0, -1);
        if (!source) return false;
        std::string entry = "Doc_0/Res/" + MediaName(index, png);
        zip_int64_t at =
            zip_file_add(zip_, entry.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        // The source is freed here only when adding fails. After a successful add, the archive
        // owns it.
        if (at < 0) {
            zip_source_free(source);
            return false;
        }
        // Already compressed image data gains nothing from deflate.
        zip_set_file_compression(zip_, static_cast<zip_uint64_t>(at), ZIP_CM_STORE, 0);
        double w = 0, h = 0;
        PageSize(image, 25.4, w, h);
        // mm_per_pixel is the page width over the pixel width. For example, 210 mm over 2480
        // pixels gives about 0.0847.
        pages_.push_back(OfdPage{w, h, png, w / InfoOf(image).width, std::move(text)});
        return true;
    }

    bool Finish() override {
        if (!zip_) return false;
        // The empty check must come first: DocumentXml reads pages_[0], and FontId uses
        // pages_.size() - 1.
        bool ok = !pages_.empty() && AddText("OFD.xml", RootXml()) &&
                  AddText("Doc_0/Document.xml", DocumentXml()) &&
                  AddText("Doc_0/DocumentRes.xml", ResourcesXml());
        // Text objects are numbered from just after the font, running on across pages in page
        // order.
        int next_text = FontId() + 1;
        for (size_t i = 0; ok && i < pages_.size(); ++i) {
            ok = AddText(Format("Doc_0/Pages/Page_%zu/Content.xml", i), PageXml(i, next_text));
            // For example, with two pages the font is ID 9. Three texts on page 0 take IDs 10 to
            // 12, and page 1's texts start at 13.
            next_text += static_cast<int>(pages_[i].text.size());
        }
        // Nothing is published on failure: the archive is dropped and the staged file is left
        // unfinished.
        if (!ok) {
            zip_discard(zip_);
            zip_ = nullptr;
            return false;
        }
        // zip_close writes the whole archive, reading each page's temporary file. If it fails, the
        // handle stays open and must still be discarded.
        ok = zip_close(zip_) == 0;
        if (!ok) zip_discard(zip_);
        zip_ = nullptr;
        // The output is renamed into place only after the archive was fully written.
        return ok && staged_.Publish();
    }

  private:
    bool AddText(const std::string& name, const std::string& text) {
        // The zip source is made with freep set, so it frees the buffer itself. The buffer must be
        // malloc'd, and it must outlive the string, which is gone before zip_close.
        void* copy = ::malloc(text.size());
        if (!copy) return false;
        std::copy(text.begin(), text.end(), static_cast<char*>(copy));
        zip_source_t* source = zip_source_buffer(zip_, copy, text.size(), 1);
        if (!source) {
            ::free(copy);
            return false;
        }
        if (zip_file_add(zip_, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            // Freeing the unadded source also frees the copy it owns.
            zip_source_free(source);
            return false;
        }
        return true;
    }

    std::string RootXml() const {
        char uuid[64] = "00000000-0000-0000-0000-000000000000";
        JzBase_GetUuid(uuid, sizeof uuid);
        JzTime now{};
        JzBase_GetLocalTime(&now);
        return Format(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<ofd:OFD xmlns:ofd=\"%s\" Version=\"1.0\" DocType=\"OFD\">\n"
            "  <ofd:DocBody>\n"
            "    <ofd:DocInfo>\n"
            "      <ofd:DocID>%s</ofd:DocID>\n"
            "      <ofd:CreationDate>%04u-%02u-%02u</ofd:CreationDate>\n"
            "      <ofd:Creator>scanhost</ofd:Creator>\n"
            "    </ofd:DocInfo>\n"
            "    <ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>\n"
            "  </ofd:DocBody>\n"
            "</ofd:OFD>\n",
            kNamespace, uuid, now.year, now.month, now.day);
    }

    // The first page's size becomes the document's default PageArea. Each page still states its
    // own Area.
    std::string DocumentXml() const {
        std::string pages;
        for (size_t i = 0; i < pages_.size(); ++i)
            pages += Format("    <ofd:Page ID=\"%d\" BaseLoc=\"Pages/Page_%zu/Content.xml\"/>\n",
                            PageId(i), i);
        return Format(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<ofd:Document xmlns:ofd=\"%s\">\n"
                   "  <ofd:CommonData>\n"
                   "    <ofd:MaxUnitID>%d</ofd:MaxUnitID>\n"
                   "    <ofd:PageArea><ofd:PhysicalBox>0 0 %.3f "
                   "%.3f</ofd:PhysicalBox></ofd:PageArea>\n"
                   "    <ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>\n"
                   "  </ofd:CommonData>\n"
                   "  <ofd:Pages>\n",
                   kNamespace, MaxId(), pages_[0].width_mm, pages_[0].height_mm) +
               pages + "  </ofd:Pages>\n</ofd:Document>\n";
    }

    // BaseLoc="Res" makes each MediaFile name resolve to Doc_0/Res/, where AddPageWithText put the
    // entries.
    std::string ResourcesXml() const {
        std::string media;
        for (size_t i = 0; i < pages_.size(); ++i)
            media += Format(
                "    <ofd:MultiMedia ID=\"%d\" Type=\"Image\" Format=\"%s\">"
                "<ofd:MediaFile>%s</ofd:MediaFile></ofd:MultiMedia>\n",
                MediaId(i), pages_[i].png ? "PNG" : "JPEG", MediaName(i, pages_[i].png).c_str());
        // The text layer is invisible; any font with Chinese and Latin
        // characters serves readers that select or copy it.
        std::string fonts = TextCount()
                                ? Format(
                                      "  <ofd:Fonts><ofd:Font ID=\"%d\" FontName=\"SimSun\" "
                                      "FamilyName=\"SimSun\"/></ofd:Fonts>\n",
                                      FontId())
                                : std::string();
        return Format(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<ofd:Res xmlns:ofd=\"%s\" BaseLoc=\"Res\">\n",
                   kNamespace) +
               fonts + "  <ofd:MultiMedias>\n" + media + "  </ofd:MultiMedias>\n</ofd:Res>\n";
    }

    // The font takes the ID after the last page's media ID, which needs at least one page.
    int FontId() const { return MediaId(pages_.size() - 1) + 1; }
    size_t TextCount() const {
        size_t n = 0;
        for (const OfdPage& p : pages_) n += p.text.size();
        return n;
    }
    int MaxId() const {
        size_t texts = TextCount();
        // MaxUnitID is the highest ID in use. Continuing the two-page example, five texts end at 9
        // + 5 = 14.
        return texts ? FontId() + static_cast<int>(texts) : MediaId(pages_.size() - 1);
    }

    // Unfilled text objects: present for search and copy, never drawn. Each
    // character gets an equal share of its box's width.
    std::string TextXml(const OfdPage& p, int first_id) const {
        std::string out;
        int id = first_id;
        for (const PageText& t : p.text) {
            // Pixel boxes are scaled to page units with the page's own mm_per_pixel.
            double x = t.box.left * p.mm_per_pixel, y = t.box.top * p.mm_per_pixel;
            double w = (t.box.right - t.box.left) * p.mm_per_pixel;
            double h = (t.box.bottom - t.box.top) * p.mm_per_pixel;
            size_t chars = CodePoints(t.text);
            std::string delta =
                chars > 1 ? Format(" DeltaX=\"g %zu %.3f\"", chars - 1, w / chars) : std::string();
            out += Format(
                "      <ofd:TextObject ID=\"%d\" Boundary=\"%.3f %.3f %.3f %.3f\" Font=\"%d\" "
                "Size=\"%.3f\" Fill=\"false\"><ofd:TextCode X=\"0\" Y=\"%.3f\"%s>%s"
                "</ofd:TextCode></ofd:TextObject>\n",
                id++, x, y, w, h, FontId(), h, h * 0.85, delta.c_str(), Escape(t.text).c_str());
        }
        return out;
    }

    std::string PageXml(size_t i, int first_text_id) const {
        const OfdPage& p = pages_[i];
        // The CTM scales the image's unit square to the page size, so the image fills the whole
        // page.
        return Format(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<ofd:Page xmlns:ofd=\"%s\">\n"
            "  <ofd:Area><ofd:PhysicalBox>0 0 %.3f %.3f</ofd:PhysicalBox></ofd:Area>\n"
            "  <ofd:Content>\n"
            "    <ofd:Layer ID=\"%d\">\n"
            "      <ofd:ImageObject ID=\"%d\" Boundary=\"0 0 %.3f %.3f\" CTM=\"%.3f 0 0 %.3f 0 0\" "
            "ResourceID=\"%d\"/>\n"
            "%s"
            "    </ofd:Layer>\n"
            "  </ofd:Content>\n"
            "</ofd:Page>\n",
            kNamespace, p.width_mm, p.height_mm, LayerId(i), ObjectId(i), p.width_mm, p.height_mm,
            p.width_mm, p.height_mm, MediaId(i), TextXml(p, first_text_id).c_str());
    }

    // Members are destroyed in reverse order, so the temporary folder is removed before the staged
    // file's own cleanup runs. Both happen after the destructor body has discarded any open
    // archive.
    StagedFile staged_;
    TempFolder temp_;
    zip_t* zip_ = nullptr;
    std::vector<OfdPage> pages_;
};

}  // namespace

std::unique_ptr<PageWriter> OpenOfdPageWriter(const char* path) {
    auto writer = std::make_unique<OfdPageWriter>();
    // On failure, the writer's destructor discards any archive that was opened and removes the
    // temporary folder.
    if (!writer->Open(path)) return nullptr;
    return writer;
}

}  // namespace jzimgfmt
