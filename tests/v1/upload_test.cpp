/*
 * Tests uploads over HTTP and FTP against loopback servers started from upload_targets.py. Targets
 * launches the script, waits for it to write its ports file and, once stopped, returns the log of
 * what arrived. The test scans four single pages, each with different upload settings, then
 * uploads the folder twice as a pack. Finally it searches the log for each expected line.
 */
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "legacy_fixture.h"

namespace {

// The loopback targets of upload_targets.py, for one test.
class Targets {
  public:
    // Polls up to 200 times at 50 ms, about 10 seconds, for the ports file, which holds the HTTP
    // port and then the FTP port. If it never appears both stay 0, which the test's ASSERT_GT
    // catches.
    explicit Targets(const std::string& root) : root_(root + "/targets") {
        std::filesystem::create_directories(root_);
        pipe_ = popen(("/usr/bin/python3 " V1_TEST_DIR "/upload_targets.py " + root_).c_str(), "w");
        for (int i = 0; i < 200 && !Exists(root_ + "/ports"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::sscanf(ReadText(root_ + "/ports").c_str(), "%d %d", &http_port, &ftp_port);
    }
    // The destructor stops the servers even when an assertion ends the test early.
    ~Targets() { Arrived(); }
    // Stops the servers; what arrived, one line each.
    std::string Arrived() {
        // pclose waits for the script to exit, so the log is read only after it finished writing.
        if (pipe_) pclose(pipe_);
        // Clearing pipe_ makes a second call, such as the destructor's after the test's own, only
        // re-read the log.
        pipe_ = nullptr;
        return ReadText(root_ + "/arrived");
    }
    Targets(const Targets&) = delete;
    Targets& operator=(const Targets&) = delete;

    int http_port = 0;
    int ftp_port = 0;

  private:
    std::string root_;
    FILE* pipe_ = nullptr;
};

size_t FileSize(const std::string& path) {
    return static_cast<size_t>(std::filesystem::file_size(path));
}

TEST_F(LegacyTest, EachPageIsUploadedAsConfigured) {
    Targets targets(root_);
    ASSERT_GT(targets.ftp_port, 0);
    Start();
    Open("escl:https://192.168.1.4:443");
    ver_1::LegacyParams p;
    manager_->GetParams(&p);
    p.single = true;
    p.autofeeder = false;  // one page a scan
    p.httpUrl = "http://127.0.0.1:" + std::to_string(targets.http_port) + "/up";
    p.fileName = "remote name.jpg";
    p.ftpUrl = "127.0.0.1";
    p.ftpPort = targets.ftp_port;
    p.ftpPath = "/pages";
    p.ftpUser = "scan";

    const struct {
        int mode;
        const char* password;
    } scans[] = {{0, ""}, {1, "pw"}, {1, ""}, {5, "pw"}};
    for (const auto& scan : scans) {
        p.uploadMode = scan.mode;
        p.ftpPassword = scan.password;
        ASSERT_TRUE(manager_->SetParams(p));
        ASSERT_EQ(ScanAll().size(), 1u);
    }
    const std::string folder = Folder(manager_->device_name());
    ver_1::LegacyUpload pack;
    pack.uploadMode = 0;
    pack.httpUrl = p.httpUrl;
    pack.fileName = "pack";
    pack.format = 3;
    EXPECT_TRUE(manager_->UploadImage(pack));
    pack.uploadMode = 1;
    pack.format = 1;
    pack.ftpUrl = "127.0.0.1";
    pack.ftpPort = targets.ftp_port;
    pack.ftpPath = "/packs";
    pack.ftpUser = "scan";
    pack.ftpPassword = "pw";
    EXPECT_TRUE(manager_->UploadImage(pack));
    pack.uploadMode = 5;
    // Mode 5 is refused for a pack as well.
    EXPECT_FALSE(manager_->UploadImage(pack));

    const std::string arrived = targets.Arrived();
    EXPECT_NE(arrived.find("http /up 1.jpg " + std::to_string(FileSize(folder + "1.jpg")) +
                           " remote name.jpg\n"),
              std::string::npos)
        << arrived;
    EXPECT_NE(arrived.find("file user/pages/2.jpg " + std::to_string(FileSize(folder + "2.jpg"))),
              std::string::npos)
        << arrived;
    // A user without a password logs in anonymously: no credentials are sent.
    EXPECT_NE(arrived.find("file anon/pages/3.jpg"), std::string::npos) << arrived;
    EXPECT_NE(arrived.find("login anonymous\n"), std::string::npos) << arrived;
    EXPECT_EQ(arrived.find("4.jpg"), std::string::npos) << arrived;
    EXPECT_NE(arrived.find(".zip "), std::string::npos) << arrived;
    EXPECT_NE(arrived.find("file user/packs/"), std::string::npos) << arrived;
    EXPECT_NE(arrived.find(".pdf "), std::string::npos) << arrived;
    // The sandbox tmp folder must be empty afterwards, so no file made for the uploads is left
    // behind.
    EXPECT_TRUE(std::filesystem::is_empty(root_ + "/tmp"));
}

}  // namespace
