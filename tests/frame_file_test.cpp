// The frame-file library: each format read back with libtiff and libpng, and every refusal.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <png.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "frame_file.h"

namespace {

// True for whatever stat can reach, a folder as well as a file; a failed stat of any kind reads as
// absent.
bool exists(const std::string &path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// A file that cannot be opened gives the same "" as an empty one. The callers that take substr(2,
// 2) of it then fail by an exception, since that position is past the end.
std::string fileText(const std::string &path) {
    std::string text;
    FILE *stream = fopen(path.c_str(), "rb");
    if (stream == nullptr) {
        return text;
    }
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, stream)) > 0) {
        // Appended by count and not as a C string, because image files hold zero bytes.
        text.append(chunk, n);
    }
    fclose(stream);
    return text;
}

// The temporary files left in folder: FILE.<unique>.part.
std::vector<std::string> partFiles(const std::string &folder) {
    std::vector<std::string> parts;
    DIR *listing = opendir(folder.c_str());
    // A folder that cannot be listed gives the same empty list as one without temporary files.
    if (listing == nullptr) {
        return parts;
    }
    while (struct dirent *entry = readdir(listing)) {
        std::string name = entry->d_name;
        // Only the end of the name is compared, since the unique part before it differs with each
        // writer. A name that is just ".part" does not count.
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0) {
            parts.push_back(folder + "/" + name);
        }
    }
    closedir(listing);
    return parts;
}

// libtiff's warnings and errors while a file is read, counted: a whole file gives none.
int tiffComplaints = 0;
// libtiff's handlers take no pointer of the caller's, so the count has to be a global; readTiff
// sets it back to zero at its start.
void countTiffComplaint(const char *, const char *, va_list) {
    ++tiffComplaints;
}

// The pages libtiff reads of path, each its description and pixels, with no warning or error counted.
struct ReadPage {
    // TIFFGetField writes through untyped pointers, so these widths must stay those libtiff uses
    // for the tags: 32 bits for the sizes, 16 for the depth and the largest sample.
    uint32_t width, height;
    uint16_t bits, maxSample;
    std::string description, software, dateTime;
    std::vector<unsigned char> pixels;
};
std::vector<ReadPage> readTiff(const std::string &path) {
    std::vector<ReadPage> read;
    // The count then speaks of the latest readTiff alone, so a test must check it before it reads
    // another file.
    tiffComplaints = 0;
    // The handlers belong to the whole process; the previous ones are kept and put back before the
    // return.
    TIFFErrorHandler previousWarning = TIFFSetWarningHandler(countTiffComplaint);
    TIFFErrorHandler previousError = TIFFSetErrorHandler(countTiffComplaint);
    TIFF *tiff = TIFFOpen(path.c_str(), "r");
    if (tiff != nullptr) {
        // TIFFOpen has already loaded the first directory, so the page is read before
        // TIFFReadDirectory moves on; that call returns 0 after the last page and ends the loop.
        do {
            ReadPage page{};
            char *text = nullptr;
            TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width);
            TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.height);
            TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &page.bits);
            TIFFGetField(tiff, TIFFTAG_MAXSAMPLEVALUE, &page.maxSample);
            // The text belongs to libtiff and lasts only while this directory is loaded, so it is
            // copied at once. A tag the page lacks leaves the string empty.
            if (TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &text)) {
                page.description = text;
            }
            if (TIFFGetField(tiff, TIFFTAG_SOFTWARE, &text)) {
                page.software = text;
            }
            if (TIFFGetField(tiff, TIFFTAG_DATETIME, &text)) {
                page.dateTime = text;
            }
            // Strip 0 is taken for the whole page. A writer that split its pages into several
            // strips would give too few bytes here, and the tests that compare pixels would fail.
            page.pixels.resize(static_cast<size_t>(TIFFStripSize(tiff)));
            TIFFReadEncodedStrip(tiff, 0, page.pixels.data(), static_cast<tmsize_t>(page.pixels.size()));
            read.push_back(page);
        } while (TIFFReadDirectory(tiff));
        TIFFClose(tiff);
    } else {
        // A file that does not open counts as a complaint too, so no test can find zero complaints
        // merely because nothing was read.
        ++tiffComplaints;
    }
    TIFFSetWarningHandler(previousWarning);
    TIFFSetErrorHandler(previousError);
    return read;
}

// The text of an XML attribute in text, "" when it has none.
std::string attribute(const std::string &text, const std::string &name) {
    // The space before and the =" after make the match a whole name: "Type" is not found at the
    // end of a longer name, nor "TimeIncrement" in TimeIncrementUnit. The first match in the text
    // wins.
    size_t at = text.find(" " + name + "=\"");
    if (at == std::string::npos) {
        return "";
    }
    // Steps over the space, the name, the equals sign and the quote: for SizeT that is 5 + 3 = 8
    // characters, up to the value's first.
    at += name.size() + 3;
    return text.substr(at, text.find('"', at) - at);
}

// The process's file size limit lowered to bytes, as a full disk stops a write, with SIGXFSZ ignored
// so that the write past it fails instead of ending the test; liftFileSizeCap puts both back.
struct FileSizeCap {
    struct rlimit before;
    void (*previousHandler)(int);
};

// Returns void because ASSERT_EQ needs it. A fatal failure in here returns only from this
// function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
void capFileSize(rlim_t bytes, FileSizeCap *cap) {
    getrlimit(RLIMIT_FSIZE, &cap->before);
    struct rlimit lowered = cap->before;
    // Only the soft limit is lowered. An unprivileged process may raise that again up to the hard
    // limit, but could never raise a lowered hard limit.
    lowered.rlim_cur = bytes;
    // Ignored before the limit drops, so that no write can meet the new limit while the signal
    // would still end the process.
    cap->previousHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
}

// The limit holds for every file the process writes, a log its output is sent to included, so the
// tests lift it right after the writes it is meant to stop. The limit goes up first and the
// signal's handler comes back second, the reverse of capFileSize.
void liftFileSizeCap(const FileSizeCap &cap) {
    setrlimit(RLIMIT_FSIZE, &cap.before);
    signal(SIGXFSZ, cap.previousHandler);
}

// Gives each test an empty folder of its own, removed afterwards, and one record and one message
// buffer. The pages that page() makes point at that one record and at the caller's pixels, so a
// page is good only until the next call of page().
class FrameFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to the literal, because mkdtemp writes the folder's name over
        // the X's.
        char pattern[] = "/tmp/frame_file_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // Recursive, since tests leave files and subfolders behind; the quotes suffice because the
        // name comes from the pattern above and holds no quote itself.
        std::string command = "rm -rf '" + folder + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    std::string at(const char *name) const { return folder + "/" + name; }

    // A frame whose every sample differs from its neighbours and reaches the depth's top bits.
    FrameFilePage page(std::vector<unsigned char> &pixels, int32_t width, int32_t height, uint32_t sampleBytes,
                       uint32_t index) {
        // Refills the caller's vector, which may move its storage: a test that needs a page's
        // pixels later gives each page a vector of its own or copies them.
        pixels.assign(static_cast<size_t>(width) * height * sampleBytes, 0);
        for (size_t k = 0; k < pixels.size(); ++k) {
            // The last byte of each sample gets 0x80, its high byte where the low one comes first.
            // With index 1 and two bytes a sample, byte 0 is 0 + 31 + 1 = 0x20 and byte 1 is 7 +
            // 31 + 0x80 = 0xA6, so the first sample is 0xA620. The same arguments give the same
            // bytes again, which lets a test rebuild a page to compare.
            pixels[k] = static_cast<unsigned char>(k * 7 + index * 31 + (k % sampleBytes == sampleBytes - 1 ? 0x80 : 1));
        }
        // Starts the shared record afresh, so fields a test sets must be set after page() and
        // before the page is described or written.
        record = CameraFrame{};
        record.width = width;
        record.height = height;
        // Two-byte samples are recorded as 12 bits deep though the pattern fills all 16, so a test
        // can tell a depth taken from the record from one taken from the sample's width.
        record.bits = static_cast<uint16_t>(sampleBytes == 2 ? 12 : sampleBytes * 8);
        record.frameNumber = static_cast<uint16_t>(40 + index);
        record.timeStamp = -5;
        FrameFilePage p{};
        p.pixels = pixels.data();
        p.width = width;
        p.height = height;
        p.sampleBytes = sampleBytes;
        p.index = index;
        p.record = &record;
        p.cameraId = 3;
        p.uniqueId = 170000;
        // Page 1 alone carries a nonzero grab status, which shows that a status goes with its own
        // page and that a page with one still keeps its pixels.
        p.grabStatus = index == 1 ? 15 : 0;
        p.closeStatus = 0;
        // Makes the description give closeStatus as a number; when this is false it says null.
        p.closeKnown = true;
        return p;
    }

    std::string folder;
    // Every page made by page() points here, so a change to it reaches a page already made.
    CameraFrame record{};
    char message[frameFileMessageSize] = {};
};

// The extension is what follows the last dot of the last path component, with something before
// that dot: "tif" has no dot, ".tif/x" has it in the folder's name, "dir/.png" has nothing before
// it, and "x.tif.part" ends in another.
TEST(FrameFileFormat, ChosenByTheExtensionInAnyCase) {
    struct Case {
        const char *path;
        FrameFileFormat format;
    } cases[] = {{"a.tif", frameFileTiff},   {"b/C.TIFF", frameFileTiff}, {"x.Png", frameFilePng},
                 {"x.pgm", frameFilePgm},    {"x.jpg", frameFileUnknown}, {"tif", frameFileUnknown},
                 {".tif/x", frameFileUnknown}, {"dir/.png", frameFileUnknown}, {"x.tif.part", frameFileUnknown}};
    for (const Case &c : cases) {
        EXPECT_EQ(frameFileFormatOf(c.path), c.format) << c.path;
    }
}

// The arguments are the number of pages and the bytes of pixels in each. A frame of 1392 x 1040 x
// 2 is 2,895,360 bytes, so 1500 of them make 4,343,040,000, just past the 4,294,967,296 that
// classic TIFF's 32-bit offsets reach.
TEST(FrameFileFormat, BigTiffOnlyWhereTheFileMayPassFourGiB) {
    EXPECT_FALSE(frameFileNeedsBigTiff(1000, 1392 * 1040 * 2));    // 2.9 GB
    EXPECT_TRUE(frameFileNeedsBigTiff(1500, 1392 * 1040 * 2));     // 4.3 GB
    // Only 24 MB of pixels here and 120 MB in the next row, so what decides is the room allowed
    // for each page beside its pixels. If that is a fixed sum, these two rows hold it between
    // about 835 and 4270 bytes.
    EXPECT_FALSE(frameFileNeedsBigTiff(1000000, 24));              // small pages, many of them
    EXPECT_TRUE(frameFileNeedsBigTiff(5000000, 24));               // their directories pass it
    // One page is enough when it is larger than 4 GiB by itself. The constant must be 64 bits wide
    // before the shift, as 5 << 30 does not fit an int.
    EXPECT_TRUE(frameFileNeedsBigTiff(1, UINT64_C(5) << 30));
    EXPECT_FALSE(frameFileNeedsBigTiff(0, 12));
}

TEST_F(FrameFileTest, RefusalsBeforeTheGrabSayWhy) {
    fclose(fopen(at("there.tif").c_str(), "w"));
    fclose(fopen(at("left.tif.part").c_str(), "w"));
    // A folder whose name has a good extension, so that the check gets past the extension and has
    // to find out what the path is.
    ASSERT_EQ(mkdir(at("folder.tif").c_str(), 0700), 0);
    // The rows also fix what overwriting does not excuse: several frames for PGM and a path that
    // is a folder are refused even when it is asked for.
    struct Case {
        std::string path;
        uint32_t frames;
        bool overwrite;
        FrameFileCheck check;
        const char *says;
    } cases[] = {
        {at("x.jpg"), 1, false, frameFileCheckRefused, "its extension is none of .tif, .tiff, .png and .pgm."},
        {at("x.png"), 2, false, frameFileCheckRefused, "PNG holds one frame; a series goes to .tif or .tiff."},
        {at("x.pgm"), 3, true, frameFileCheckRefused, "PGM holds one frame"},
        {at("there.tif"), 1, false, frameFileCheckExists, "the file exists (overwriting was not asked for)."},
        {at("there.tif"), 1, true, frameFileCheckPassed, ""},
        // Each save writes a temporary file of its own: an old one is no reason to refuse.
        {at("left.tif"), 1, false, frameFileCheckPassed, ""},
        {at("no/such/x.tif"), 1, false, frameFileCheckCannotWrite, "No such file or directory."},
        // The kind is the check's, not the message's: a missing folder named "exists" is no existing file.
        {at("exists/x.tif"), 1, false, frameFileCheckCannotWrite, "exists/x.tif': No such file or directory."},
        {at("folder.tif"), 1, true, frameFileCheckCannotWrite, "it is a folder."},
        {folder + "/.tif", 1, false, frameFileCheckRefused, "extension"},
        {at("fine.tif"), 9, false, frameFileCheckPassed, ""},
    };
    for (const Case &c : cases) {
        // Cleared for each row, so that a check that wrote nothing is not judged by the words of
        // the row before.
        message[0] = '\0';
        EXPECT_EQ(checkFrameFile(c.path.c_str(), c.frames, c.overwrite, message, sizeof message), c.check) << c.path;
        // Only a part of the message is looked for, as the rest holds the test's own folder. The
        // empty text of the passing rows is found in any message, so those rows are judged by the
        // result alone.
        EXPECT_NE(strstr(message, c.says), nullptr) << c.path << ": " << message;
        if (c.check != frameFileCheckPassed) {
            // Twelve is the length of the prefix, its colon and space included.
            EXPECT_EQ(strncmp(message, "tavik_grab: ", 12), 0) << message;
        }
    }
}

TEST_F(FrameFileTest, DescriptionHoldsEveryFieldOfTheRecord) {
    std::vector<unsigned char> pixels;
    FrameFilePage p = page(pixels, 3, 2, 2, 1);
    // Set after page(), which clears the record; the page points at it, so the description sees
    // these values. They are chosen to show each number written whole and signed, as 4294967295
    // does for an unsigned field.
    record.bufferSize = 4294967295u;
    record.format = 3;
    record.size = 6;
    record.bayerPattern = -2;
    record.errorCode = 9;
    char text[frameDescriptionSize];
    ASSERT_GT(describeFramePage(&p, text, sizeof text), 0u);
    EXPECT_STREQ(text,
                 "{\"index\":1,\"bufferSize\":4294967295,\"format\":3,\"width\":3,\"height\":2,\"size\":6,\"bits\":12,"
                 "\"frameNumber\":41,\"bayerPattern\":-2,\"errorCode\":9,\"timeStamp\":-5,\"cameraId\":3,"
                 "\"uniqueId\":170000,\"grabStatus\":15,\"closeStatus\":0,\"frameId\":0,\"timeStampNs\":0,"
                 "\"lostBefore\":0,\"wallTime\":null,\"driver\":null,\"driverFile\":null,\"settings\":null}");
    // A close status that is not known must read as null, not as the 0 of a close that went well.
    p.closeKnown = false;
    ASSERT_GT(describeFramePage(&p, text, sizeof text), 0u);
    EXPECT_NE(strstr(text, "\"closeStatus\":null,"), nullptr);
    // A streamed frame's stamp, whole in 64 bits, at its widest: the description still fits.
    p.stamp = FrameStamp{UINT64_MAX, 18446744073709551614ull, 9007199254740993ull};
    // The longest text an int32 can have, 11 characters with its sign.
    record.width = INT32_MIN;
    record.height = INT32_MIN;
    ASSERT_GT(describeFramePage(&p, text, sizeof text), 0u);
    EXPECT_NE(strstr(text, ",\"frameId\":18446744073709551615,\"timeStampNs\":18446744073709551614,"
                           "\"lostBefore\":9007199254740993,"),
              nullptr)
        << text;
    p.stamp = FrameStamp{};
    record.width = 3;
    record.height = 2;
    // A description that does not fit gives 0, not a cut text, which would be broken JSON.
    EXPECT_EQ(describeFramePage(&p, text, 20), 0u);

    // The acquisition: the wall-clock time in UTC to the millisecond, the driver, the settings, escaped.
    p.wallTimeMs = INT64_C(1700000000123);
    // The quotes in this name and the backslash in the settings must each come out with a
    // backslash before them, or the JSON would end early or change its meaning.
    p.driverName = "a \"simulated\" driver";
    p.driverFile = "/lib/libQCamDriver.so";
    p.settings = "Gain=2 Name=a\\b";
    // These texts can be of any length, so the fixed frameDescriptionSize may not do. The bound is
    // asked for the page itself, and so only after its strings are set.
    std::vector<char> wide(frameDescriptionBound(&p));
    ASSERT_GT(describeFramePage(&p, wide.data(), wide.size()), 0u);
    EXPECT_NE(strstr(wide.data(), ",\"wallTime\":\"2023-11-14T22:13:20.123Z\",\"driver\":\"a \\\"simulated\\\" driver\","
                                  "\"driverFile\":\"/lib/libQCamDriver.so\",\"settings\":\"Gain=2 Name=a\\\\b\"}"),
              nullptr)
        << wide.data();

    // Without a record: only what the pixels say.
    p.record = nullptr;
    // Zero stands for no wall-clock time and comes out as null, as the null strings below do.
    p.wallTimeMs = 0;
    p.driverName = p.driverFile = p.settings = nullptr;
    ASSERT_GT(describeFramePage(&p, text, sizeof text), 0u);
    // The size is now 3 x 2 x 2 = 12 bytes and the depth 2 x 8 = 16 bits, worked out from the
    // page; with the record they were the record's own 6 and 12.
    EXPECT_STREQ(text, "{\"index\":1,\"width\":3,\"height\":2,\"size\":12,\"bits\":16,\"wallTime\":null,"
                       "\"driver\":null,\"driverFile\":null,\"settings\":null}");
}

// A series of pages of 8, 16 and 32 bits and two sizes, read back page by page with libtiff.
TEST_F(FrameFileTest, TiffSeriesReadsBackPageByPage) {
    const std::string path = at("series.tif");
    const struct {
        int32_t width, height;
        uint32_t sampleBytes;
    } shapes[] = {{5, 3, 2}, {5, 3, 2}, {4, 6, 1}, {2, 2, 4}};
    // No overwriting, four pages expected, and 30 bytes for the largest of them, 5 x 3 x 2. The
    // writer gets these at the open because classic TIFF or BigTIFF has to be chosen before any
    // page is there.
    FrameFileOptions options{false, 4, 30};
    FrameFile *file = openFrameFile(path.c_str(), &options, nullptr, message, sizeof message);
    ASSERT_NE(file, nullptr) << message;
    // A vector for each page, since page() refills the one it is given and all four are compared
    // at the end.
    std::vector<std::vector<unsigned char>> written(4);
    std::vector<std::string> descriptions;
    for (uint32_t k = 0; k < 4; ++k) {
        FrameFilePage p = page(written[k], shapes[k].width, shapes[k].height, shapes[k].sampleBytes, k);
        char text[frameDescriptionSize];
        describeFramePage(&p, text, sizeof text);
        descriptions.push_back(text);
        ASSERT_TRUE(writeFramePage(file, &p)) << frameFileMessage(file);
        // Each page is in the writer's own .part file as soon as it is written, the file not yet renamed.
        EXPECT_EQ(partFiles(folder), std::vector<std::string>{frameFilePartPath(file)});
        EXPECT_FALSE(exists(path));
    }
    EXPECT_EQ(framePagesWritten(file), 4u);
    // The finish is what gives the file its real name: until here the path did not exist, and
    // afterwards no temporary file may be left.
    ASSERT_TRUE(finishFrameFile(file, message, sizeof message)) << message;
    EXPECT_TRUE(partFiles(folder).empty());

    TIFF *tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    for (uint32_t k = 0; k < 4; ++k) {
        if (k > 0) {
            // The first page was loaded by TIFFOpen, so only the later ones need a step.
            ASSERT_TRUE(TIFFReadDirectory(tiff)) << "page " << k;
        }
        uint32_t width = 0, height = 0;
        uint16_t bits = 0, format = 0;
        char *description = nullptr;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
        TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &format);
        TIFFGetField(tiff, TIFFTAG_IMAGEDESCRIPTION, &description);
        EXPECT_EQ(width, static_cast<uint32_t>(shapes[k].width));
        EXPECT_EQ(height, static_cast<uint32_t>(shapes[k].height));
        EXPECT_EQ(bits, shapes[k].sampleBytes * 8);
        EXPECT_EQ(format, SAMPLEFORMAT_UINT);
        ASSERT_NE(description, nullptr);
        EXPECT_EQ(std::string(description), descriptions[k]);
        std::vector<unsigned char> read(written[k].size());
        // The strip must give exactly the page's bytes, which shows that a page is one strip
        // whatever its shape.
        ASSERT_EQ(TIFFReadEncodedStrip(tiff, 0, read.data(), static_cast<tmsize_t>(read.size())),
                  static_cast<tmsize_t>(read.size()));
        EXPECT_EQ(read, written[k]) << "page " << k;
    }
    // No fifth page: the chain of directories ends where the writer stopped.
    EXPECT_FALSE(TIFFReadDirectory(tiff));
    TIFFClose(tiff);
    // Pages of several geometries are no one time series: the first page's description is its own record.
    // A classic TIFF: BigTIFF only where the file may pass 4 GiB.
    EXPECT_EQ(fileText(path).substr(2, 2), std::string("\x2a\x00", 2));
}

TEST_F(FrameFileTest, BigTiffChosenWhenTheSeriesMayPassFourGiB) {
    const std::string path = at("big.tif");
    // The choice comes from what is announced, not from what is written: 2000 pages of 2,895,360
    // bytes would be 5.8 GB, while the one page saved has 24 bytes.
    FrameFileOptions options{false, 2000, 1392 * 1040 * 2};
    std::vector<unsigned char> pixels;
    FrameFilePage p = page(pixels, 4, 3, 2, 0);
    ASSERT_TRUE(saveFrameFile(path.c_str(), &options, &p, 1, message, sizeof message)) << message;
    // BigTIFF's magic number is 43, 0x2b.
    EXPECT_EQ(fileText(path).substr(2, 2), std::string("\x2b\x00", 2));
    TIFF *tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    EXPECT_TRUE(TIFFIsBigTIFF(tiff));
    std::vector<unsigned char> read(pixels.size());
    TIFFReadEncodedStrip(tiff, 0, read.data(), static_cast<tmsize_t>(read.size()));
    EXPECT_EQ(read, pixels);
    TIFFClose(tiff);
}

// PNG and PGM keep 16-bit samples big-endian; 8-bit ones as they are.
TEST_F(FrameFileTest, PngReadsBackWithLibpngAtBothDepths) {
    for (uint32_t sampleBytes : {1u, 2u}) {
        const std::string path = at(sampleBytes == 1 ? "8.png" : "16.png");
        std::vector<unsigned char> pixels;
        FrameFilePage p = page(pixels, 7, 5, sampleBytes, 0);
        FrameFileOptions options{false, 1, pixels.size()};
        ASSERT_TRUE(saveFrameFile(path.c_str(), &options, &p, 1, message, sizeof message)) << message;
        png_image image;
        memset(&image, 0, sizeof image);
        // libpng refuses the structure unless this is set and the rest is zero before the read
        // begins.
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
        EXPECT_EQ(image.width, 7u);
        EXPECT_EQ(image.height, 5u);
        // The simplified reader gives 16-bit samples in this machine's order, linear: ask for them as stored.
        image.format = sampleBytes == 2 ? PNG_FORMAT_LINEAR_Y : PNG_FORMAT_GRAY;
        std::vector<unsigned char> read(PNG_IMAGE_SIZE(image));
        if (sampleBytes == 2) {
            // The simplified API converts 16-bit gray from sRGB; read the rows raw instead.
            png_image_free(&image);
            FILE *stream = fopen(path.c_str(), "rb");
            png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
            png_infop info = png_create_info_struct(png);
            png_init_io(png, stream);
            png_read_info(png, info);
            EXPECT_EQ(png_get_bit_depth(png, info), 16);
            std::vector<unsigned char> rows(pixels.size());
            for (int y = 0; y < 5; ++y) {
                // A row is 7 samples of 2 bytes, 14 bytes, so row y starts at y * 14.
                png_read_row(png, rows.data() + y * 14, nullptr);
            }
            png_textp texts = nullptr;
            int textCount = 0;
            // Reads on to the end of the file before the texts are asked for, so that a text chunk
            // is found even when it stands after the pixels.
            png_read_end(png, info);
            png_get_text(png, info, &texts, &textCount);
            ASSERT_EQ(textCount, 1);
            EXPECT_STREQ(texts[0].key, "Description");
            EXPECT_EQ(strncmp(texts[0].text, "{\"index\":0,", 11), 0);
            png_destroy_read_struct(&png, &info, nullptr);
            fclose(stream);
            // In memory the low byte comes first. Page 0 begins with the bytes 01 87, the sample
            // 0x8701, and the file must hold 87 01.
            for (size_t k = 0; k < pixels.size(); k += 2) {
                EXPECT_EQ(rows[k], pixels[k + 1]) << k;  // big-endian in the file
                EXPECT_EQ(rows[k + 1], pixels[k]) << k;
            }
        } else {
            // A row stride of 0 means rows packed without gaps. This call also releases what the
            // begin call opened, so this branch needs no png_image_free.
            ASSERT_TRUE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr));
            EXPECT_EQ(read, pixels);
        }
    }
}

TEST_F(FrameFileTest, PgmKeepsSixteenBitSamplesBigEndian) {
    const std::string path = at("16.pgm");
    std::vector<unsigned char> pixels;
    FrameFilePage p = page(pixels, 3, 2, 2, 0);
    FrameFileOptions options{false, 1, pixels.size()};
    ASSERT_TRUE(saveFrameFile(path.c_str(), &options, &p, 1, message, sizeof message)) << message;
    std::string text = fileText(path);
    char description[frameDescriptionSize];
    describeFramePage(&p, description, sizeof description);
    // The description stands in a PGM comment, which ends at the first newline, so it has to be a
    // single line. The largest value is 65535 although the record says 12 bits, for the samples
    // here use all 16.
    std::string header = std::string("P5\n# ") + description + "\n3 2\n65535\n";
    ASSERT_EQ(text.substr(0, header.size()), header);
    // Everything after the header must be samples, 3 x 2 x 2 = 12 bytes, with nothing behind them.
    std::string samples = text.substr(header.size());
    ASSERT_EQ(samples.size(), pixels.size());
    for (size_t k = 0; k < pixels.size(); k += 2) {
        EXPECT_EQ(static_cast<unsigned char>(samples[k]), pixels[k + 1]);
        EXPECT_EQ(static_cast<unsigned char>(samples[k + 1]), pixels[k]);
    }
}

TEST_F(FrameFileTest, WhatAFormatCannotHoldIsRefusedAndNothingIsLeft) {
    struct Case {
        const char *name;
        uint32_t sampleBytes;
        int32_t width;
        const char *says;
    } cases[] = {{"x32.png", 4, 3, "PNG holds 8 or 16 bits a sample, not 32 bits."},
                 {"x32.pgm", 4, 3, "PGM holds 8 or 16 bits a sample, not 32 bits."},
                 {"x64.tif", 8, 3, "TIFF holds 8, 16 or 32 bits a sample, not 64 bits."},
                 {"empty.tif", 2, 0, "a frame of 0 x 2 pixels has no picture."}};
    for (const Case &c : cases) {
        std::vector<unsigned char> pixels(64, 1);
        FrameFilePage p = page(pixels, 3, 2, 1, 0);
        p.pixels = pixels.data();
        // Changed on the page alone, while the record still says 8 bits and a width of 3. The
        // messages name the page's figures, so the page is what gets judged.
        p.sampleBytes = c.sampleBytes;
        p.width = c.width;
        FrameFileOptions options{false, 1, 64};
        const std::string path = at(c.name);
        EXPECT_FALSE(saveFrameFile(path.c_str(), &options, &p, 1, message, sizeof message)) << c.name;
        EXPECT_NE(strstr(message, c.says), nullptr) << message;
        EXPECT_FALSE(exists(path)) << c.name;
        EXPECT_FALSE(exists(path + ".part")) << c.name;
    }
}

TEST_F(FrameFileTest, ExistingFileIsKeptUnlessOverwritingIsAsked) {
    const std::string path = at("frame.png");
    {
        FILE *stream = fopen(path.c_str(), "w");
        fputs("keep me", stream);
        fclose(stream);
    }
    std::vector<unsigned char> pixels;
    FrameFilePage p = page(pixels, 2, 2, 1, 0);
    FrameFileOptions options{false, 1, 4};
    EXPECT_FALSE(saveFrameFile(path.c_str(), &options, &p, 1, message, sizeof message));
    EXPECT_NE(strstr(message, "the file exists"), nullptr) << message;
    // The refusal must come before anything touches the old file, so its text is compared and not
    // only its presence.
    EXPECT_EQ(fileText(path), "keep me");
    options.overwrite = true;
    EXPECT_TRUE(saveFrameFile(path.c_str(), &options, &p, 1, message, sizeof message)) << message;
    // A PNG begins with one byte above 127 and then these three letters.
    EXPECT_EQ(fileText(path).substr(1, 3), "PNG");
}

// A write that fails mid-series (the file size limit, as a full disk would) ends with the system's
// reason in our message, the file cut back to its last whole page, finished and renamed with every
// page before it, read without a warning; its description says the pages it holds.
TEST_F(FrameFileTest, FailedWriteEndsTheSeriesWithThePagesBeforeIt) {
    const std::string path = at("short.tif");
    // Ten pages are announced, so the SizeT of 2 checked below can only come from the pages really
    // written.
    FrameFileOptions options{false, 10, 4000};
    FrameFile *file = openFrameFile(path.c_str(), &options, nullptr, message, sizeof message);
    ASSERT_NE(file, nullptr) << message;
    FileSizeCap cap;
    // Set after the open, so that it is a page that fails. 12000 bytes hold two pages of 50 x 40 x
    // 2 = 4000 with their directories, but not a third, whose pixels alone would fill the limit.
    ASSERT_NO_FATAL_FAILURE(capFileSize(12000, &cap));
    std::vector<unsigned char> pixels;
    uint32_t written = 0;
    for (uint32_t k = 0; k < 10; ++k) {
        FrameFilePage p = page(pixels, 50, 40, 2, k);
        if (!writeFramePage(file, &p)) {
            break;
        }
        ++written;
    }
    // Lifted before the finish, which still has to write the description that tells how many pages
    // the file holds.
    liftFileSizeCap(cap);
    EXPECT_EQ(written, 2u);
    std::string failure = frameFileMessage(file);
    // The message counts frames from one, so the page of index 2 is frame 3.
    EXPECT_EQ(failure, "tavik_grab: Cannot save frame 3 to '" + path + "': File too large.");
    // The finish reports the failure of the earlier write, with the same words, even though it
    // saves the two whole pages.
    EXPECT_FALSE(finishFrameFile(file, message, sizeof message));
    EXPECT_EQ(std::string(message), failure);
    std::vector<ReadPage> read = readTiff(path);
    EXPECT_EQ(tiffComplaints, 0);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(attribute(read[0].description, "SizeT"), "2");
    std::vector<unsigned char> second;
    // Called only for its bytes: page() gives the same pattern for the same index, so this is what
    // page 1 held.
    page(second, 50, 40, 2, 1);
    EXPECT_EQ(read[1].pixels, second);
    EXPECT_LE(fileText(path).size(), 12000u);
    EXPECT_TRUE(partFiles(folder).empty());
}

// A series that fails on its first page leaves no file at all.
TEST_F(FrameFileTest, AFailureAtTheFirstPageLeavesNoFile) {
    const std::string path = at("none.tif");
    FrameFileOptions options{false, 10, 4000};
    FrameFile *file = openFrameFile(path.c_str(), &options, nullptr, message, sizeof message);
    ASSERT_NE(file, nullptr) << message;
    FileSizeCap cap;
    // Less than the 4000 bytes of a single page, so not even the first can be written whole.
    ASSERT_NO_FATAL_FAILURE(capFileSize(3000, &cap));
    std::vector<unsigned char> pixels;
    FrameFilePage p = page(pixels, 50, 40, 2, 0);
    EXPECT_FALSE(writeFramePage(file, &p));
    liftFileSizeCap(cap);
    EXPECT_FALSE(finishFrameFile(file, message, sizeof message));
    EXPECT_NE(strstr(message, "File too large"), nullptr) << message;
    EXPECT_FALSE(exists(path));
    EXPECT_TRUE(partFiles(folder).empty());
}

// A series of one geometry is an OME-TIFF time series: its first page's description the OME-XML of
// the pages written (not those asked for), the pixel type and depth, the time between frames from
// their time stamps, and the first page's own record; every page tagged with its depth, the time and
// the writer. BigTIFF writes the same description.
TEST_F(FrameFileTest, OneGeometryIsAnOmeTimeSeriesThatSaysWhatItHolds) {
    std::string descriptions[2];
    for (int big = 0; big < 2; ++big) {
        const std::string path = at(big ? "big.tif" : "classic.tif");
        // Announcing 5 GiB a page is enough to get BigTIFF; the pages written are 4 x 3 x 2 = 24
        // bytes in both rounds.
        FrameFileOptions options{false, 10, big ? UINT64_C(5) << 30 : 24};
        FrameFile *file = openFrameFile(path.c_str(), &options, nullptr, message, sizeof message);
        ASSERT_NE(file, nullptr) << message;
        std::vector<unsigned char> pixels[3];
        for (uint32_t k = 0; k < 3; ++k) {
            FrameFilePage p = page(pixels[k], 4, 3, 2, k);
            // The stamps are 1000, 1040 and 1080, so frames are 40 ms apart and the description
            // must say 0.04 s.
            record.timeStamp = static_cast<int32_t>(1000 + 40 * k);  // milliseconds
            p.grabStatus = 0;
            // The three times, .123, .163 and .203, fall in the same second, so one DateTime text
            // fits every page below. The first is the acquisition date.
            p.wallTimeMs = INT64_C(1700000000123) + 40 * k;
            ASSERT_TRUE(writeFramePage(file, &p)) << frameFileMessage(file);
        }
        ASSERT_TRUE(finishFrameFile(file, message, sizeof message)) << message;
        EXPECT_EQ(fileText(path).substr(2, 2), big ? std::string("\x2b\x00", 2) : std::string("\x2a\x00", 2));
        std::vector<ReadPage> read = readTiff(path);
        EXPECT_EQ(tiffComplaints, 0);
        ASSERT_EQ(read.size(), 3u);
        const std::string &ome = read[0].description;
        EXPECT_EQ(ome.rfind("<?xml", 0), 0u) << ome;
        EXPECT_EQ(ome.substr(ome.size() - 6), "</OME>");
        EXPECT_EQ(attribute(ome, "DimensionOrder"), "XYCZT");
        EXPECT_EQ(attribute(ome, "SizeT"), "3");
        EXPECT_EQ(attribute(ome, "SizeX") + "x" + attribute(ome, "SizeY"), "4x3");
        EXPECT_EQ(attribute(ome, "Type"), "uint16");
        // The depth comes from the record's 12 bits and not from the 16 of the type; the largest
        // sample tagged below is likewise 2^12 - 1 = 4095.
        EXPECT_EQ(attribute(ome, "SignificantBits"), "12");
        EXPECT_EQ(attribute(ome, "TimeIncrement"), "0.04");
        EXPECT_EQ(attribute(ome, "TimeIncrementUnit"), "s");
        EXPECT_NE(ome.find("<AcquisitionDate>2023-11-14T22:13:20.123Z</AcquisitionDate>"), std::string::npos);
        // The first page's own record sits inside the XML, so its quotes are escaped; the later
        // pages keep theirs as plain JSON.
        EXPECT_NE(ome.find("<Value>{&quot;index&quot;:0,"), std::string::npos) << ome;
        EXPECT_EQ(read[1].description.rfind("{\"index\":1,", 0), 0u);
        for (uint32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(read[k].maxSample, 4095) << k;
            EXPECT_EQ(read[k].software.rfind("tavik_grab ", 0), 0u);
            EXPECT_EQ(read[k].dateTime, "2023:11:14 22:13:20");
            EXPECT_EQ(read[k].pixels, pixels[k]) << k;
        }
        descriptions[big] = ome;
    }
    const std::string bigName = "Name=\"big.tif\"";
    // The description carries the file's own name, the one thing in which the two may differ, so
    // it is made equal before they are compared.
    descriptions[1].replace(descriptions[1].find(bigName), bigName.size(), "Name=\"classic.tif\"");
    EXPECT_EQ(descriptions[1], descriptions[0]);
}

// Pages without pixels before the first with them (grabs that failed) wait, their records in the
// file, and become zero pages of its geometry; with no page of pixels at all nothing is saved.
TEST_F(FrameFileTest, PagesWithoutPixelsTakeTheGeometryOfTheFirstWithThem) {
    const std::string path = at("waiting.tif");
    // A page size of 0, because a series that starts with failed grabs has no geometry to announce
    // yet.
    FrameFileOptions options{false, 4, 0};
    FrameFile *file = openFrameFile(path.c_str(), &options, nullptr, message, sizeof message);
    ASSERT_NE(file, nullptr) << message;
    std::vector<unsigned char> pixels;
    std::vector<unsigned char> picture;
    std::vector<std::string> records;
    for (uint32_t k = 0; k < 4; ++k) {
        FrameFilePage p = page(pixels, 5, 2, 2, k);
        p.pixels = k < 2 || k == 3 ? nullptr : pixels.data();
        // Kept aside because the round after this one refills the vector.
        if (k == 2) {
            picture = pixels;
        }
        p.grabStatus = p.pixels == nullptr ? 15 : 0;
        char text[frameDescriptionSize];
        describeFramePage(&p, text, sizeof text);
        records.push_back(text);
        ASSERT_TRUE(writeFramePage(file, &p)) << frameFileMessage(file);
        // Waiting pages are not counted as written. The count stays 0 for the first two, jumps to
        // 3 when the page with pixels brings them along, and is 4 after the last, which is written
        // at once since the geometry is known.
        EXPECT_EQ(framePagesWritten(file), k < 2 ? 0u : k + 1);
    }
    ASSERT_TRUE(finishFrameFile(file, message, sizeof message)) << message;
    std::vector<ReadPage> read = readTiff(path);
    EXPECT_EQ(tiffComplaints, 0);
    ASSERT_EQ(read.size(), 4u);
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(read[k].width, 5u) << k;
        // A page without pixels is 5 x 2 x 2 = 20 zero bytes.
        EXPECT_EQ(read[k].pixels, k == 2 ? picture : std::vector<unsigned char>(20, 0)) << k;
        // Page 0 is left out because its description is the XML, which holds its record as the
        // check below the loop shows.
        if (k > 0) {
            EXPECT_EQ(read[k].description, records[k]);
        }
    }
    EXPECT_NE(read[0].description.find("<Value>{&quot;index&quot;:0,"), std::string::npos);
    EXPECT_EQ(attribute(read[0].description, "SizeT"), "4");

    const std::string never = at("never.tif");
    file = openFrameFile(never.c_str(), &options, nullptr, message, sizeof message);
    ASSERT_NE(file, nullptr) << message;
    FrameFilePage p = page(pixels, 5, 2, 2, 0);
    p.pixels = nullptr;
    // The write itself succeeds, as the page only waits; it is the finish that has nothing to save
    // and fails.
    ASSERT_TRUE(writeFramePage(file, &p));
    EXPECT_FALSE(finishFrameFile(file, message, sizeof message));
    EXPECT_FALSE(exists(never));
    EXPECT_TRUE(partFiles(folder).empty());
}

// Two writers of one file: each writes its own temporary file. With overwriting the last to finish
// is the file, whole; without, the first to finish is, and the other's frames stay in its
// temporary file, which its message names.
TEST_F(FrameFileTest, TwoWritersOfOneFileNeverMix) {
    for (bool overwrite : {true, false}) {
        const std::string path = at(overwrite ? "over.tif" : "kept.tif");
        FrameFileOptions options{overwrite, 3, 0};
        FrameFile *first = openFrameFile(path.c_str(), &options, nullptr, message, sizeof message);
        FrameFile *second = openFrameFile(path.c_str(), &options, nullptr, message, sizeof message);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(std::string(frameFilePartPath(first)), frameFilePartPath(second));
        std::vector<unsigned char> pixels;
        for (uint32_t k = 0; k < 3; ++k) {
            FrameFilePage p = page(pixels, 2, 2, 1, k);
            ASSERT_TRUE(writeFramePage(first, &p));
            // The two writers get different shapes and counts, three pages of 2 x 2 against two of
            // 3 x 3, so the size and width read back tell whose file it is, and a mixture would
            // show.
            p = page(pixels, 3, 3, 1, k);
            if (k < 2) {
                ASSERT_TRUE(writeFramePage(second, &p));
            }
        }
        // Copied before the finish, after which the handle is not used again.
        const std::string firstPart = frameFilePartPath(first);
        // The second writer finishes first, so the other one finds a file at the path: it replaces
        // it when overwriting was asked for and must leave it alone when not.
        ASSERT_TRUE(finishFrameFile(second, message, sizeof message)) << message;
        EXPECT_EQ(finishFrameFile(first, message, sizeof message), overwrite) << message;
        std::vector<ReadPage> read = readTiff(path);
        EXPECT_EQ(tiffComplaints, 0);
        EXPECT_EQ(read.size(), overwrite ? 3u : 2u);
        EXPECT_EQ(read[0].width, overwrite ? 2u : 3u);
        if (!overwrite) {
            EXPECT_EQ(std::string(message), "tavik_grab: Cannot save to '" + path +
                                                "': the file appeared while it was written; the frames are in '" +
                                                firstPart + "'.");
            EXPECT_EQ(readTiff(firstPart).size(), 3u);
            EXPECT_EQ(tiffComplaints, 0);
            // Removed here because the writer leaves it on purpose; the check below can then ask
            // for an empty list in both rounds.
            unlink(firstPart.c_str());
        }
        EXPECT_TRUE(partFiles(folder).empty());
    }
}

// What the file system refuses is refused at the open, naming the file: a temporary name too long.
TEST_F(FrameFileTest, ATemporaryNameTooLongIsRefusedAtTheOpen) {
    const std::string path = at((std::string(250, 'n') + ".tif").c_str());  // 254 bytes, its .part past 255
    FrameFileOptions options{false, 1, 4};
    // Starts as the opposite of what is expected, so the value checked below must have been set by
    // the open.
    FrameFileCheck refusal = frameFileCheckPassed;
    EXPECT_EQ(openFrameFile(path.c_str(), &options, &refusal, message, sizeof message), nullptr);
    EXPECT_EQ(refusal, frameFileCheckCannotWrite);
    EXPECT_EQ(std::string(message), "tavik_grab: Cannot save to '" + path + "': its temporary file, the same name with '." +
                                        std::to_string(getpid()) + "-N.part' after it, cannot be made: File name too long.");
    EXPECT_TRUE(partFiles(folder).empty());
}

TEST_F(FrameFileTest, UnwritablePathIsReportedAtTheOpen) {
    FrameFileOptions options{false, 1, 4};
    const std::string path = at("missing/frame.tif");
    // The kind of refusal is optional: null is passed here and the message alone gives the reason.
    EXPECT_EQ(openFrameFile(path.c_str(), &options, nullptr, message, sizeof message), nullptr);
    EXPECT_EQ(std::string(message), "tavik_grab: Cannot save to '" + path + "': No such file or directory.");
    // The test's folder itself: the extension is judged before the kind of path, so the message
    // speaks of the extension and not of a folder.
    EXPECT_EQ(openFrameFile(folder.c_str(), &options, nullptr, message, sizeof message), nullptr);
    EXPECT_EQ(std::string(message), "tavik_grab: Cannot save to '" + folder + "': its extension is none of .tif, .tiff, .png and .pgm.");
}

}  // namespace
