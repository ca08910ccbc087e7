// The HTTP connection: what goes out, what is refused, what is tried again, and what is
// passed over.
#include "connection/VaxoAVConnHttp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "kernel/connection/ConnHttpFixture.h"
#include "vaxolog.h"

using httptest::HttpServer;
using httptest::IsSigned;
using httptest::Request;
using httptest::SetUploadURL;
using httptest::Sign;
using httptest::TestTimes;

namespace {

class VaxoAVConnHttp : public httptest::ConnHttpFixture {};

std::string ManyBytes() {
    std::string bytes;
    for (unsigned i = 0; i < 3000000; ++i) {
        bytes += static_cast<char>((i * 7919U) >> 8U);
    }
    return bytes;
}

}  // namespace

TEST_F(VaxoAVConnHttp, AnAcceptedFileArrivesByteForByteAndSigned) {
    HttpServer server({201});
    Connect(server);
    const std::string content = ManyBytes();
    EXPECT_TRUE(Upload(Write("app.log", content), true, "bob@home"));
    Finish();
    const std::vector<Request> requests = server.Requests(1);
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].path, "/upload/42/bob~40home/app.log");
    EXPECT_TRUE(IsSigned(requests[0], 42, key, "bob@home"));
    EXPECT_TRUE(requests[0].body == content);
    EXPECT_EQ(Logged("/upload/42/bob~40home/app.log: done, 3000000 bytes, answer 201"), 1);
}

TEST_F(VaxoAVConnHttp, AFileThatReplacesAnotherIsDoneToo) {
    HttpServer server({204});
    Connect(server);
    EXPECT_TRUE(Upload(Write("app.log", "text"), true, ""));
    Finish();
    ASSERT_EQ(server.Requests(1).size(), 1U);
    EXPECT_TRUE(IsSigned(server.Requests(1)[0], 42, key, ""));
    EXPECT_EQ(Logged("done, 4 bytes, answer 204"), 1);
}

TEST_F(VaxoAVConnHttp, TheNameOfTheFileIsSignedAsItIsSent) {
    HttpServer server({201});
    Connect(server);
    EXPECT_TRUE(Upload(Write("a b%c.log", "text")));
    Finish();
    ASSERT_EQ(server.Requests(1).size(), 1U);
    EXPECT_EQ(server.Requests(1)[0].path, "/upload/42/bob/a%20b%25c.log");
    EXPECT_TRUE(IsSigned(server.Requests(1)[0], 42, key, "bob"));
}

TEST_F(VaxoAVConnHttp, TheCallReturnsWhileTheServerIsSilent) {
    HttpServer server({201}, false);
    Connect(server);
    EXPECT_TRUE(Upload(Write("app.log", "text")));
    EXPECT_TRUE(server.Requests(0).empty());
    server.Accept();
    EXPECT_EQ(server.Requests(1).size(), 1U);
}

TEST_F(VaxoAVConnHttp, WhatGoesOutIsTheFileAsItWasWhenAccepted) {
    HttpServer server({201}, false);
    Connect(server);
    EXPECT_TRUE(Upload(Write("app.log", "before")));
    Append("app.log", "behind");
    EXPECT_EQ(std::rename(Path("app.log").c_str(), Path("app.1.log").c_str()), 0);
    Write("app.log", "another");
    server.Accept();
    ASSERT_EQ(server.Requests(1).size(), 1U);
    EXPECT_EQ(server.Requests(1)[0].body, "before");
}

TEST_F(VaxoAVConnHttp, TheCurrentLogFileIsUploadedWithTheLinesBefore) {
    HttpServer server({201});
    Connect(server);
    vaxolog_set_sink(nullptr, nullptr);
    ASSERT_EQ(vaxolog_open(Path("app.log").c_str()), 0);
    for (int i = 0; i < 1000; ++i) {
        syslog(esyslog_generic, "Test", __LINE__, "line %d of the test", i);
    }
    EXPECT_TRUE(Upload(Path("app.log")));
    ASSERT_EQ(server.Requests(1).size(), 1U);
    EXPECT_NE(server.Requests(1)[0].body.find("line 999 of the test"), std::string::npos);
    Finish();
}

TEST_F(VaxoAVConnHttp, WithoutAnAddressUploadsAreRefused) {
    HttpServer server({201});
    Connect(server);
    const std::string file = Write("app.log", "text");
    for (const char* const url : {"", "ftp://127.0.0.1/", "upload", "http://u:secret@127.0.0.1/"}) {
        SetUploadURL(url);
        EXPECT_FALSE(Upload(file)) << url;
    }
    SetUploadURL(server.URL());
    EXPECT_TRUE(Upload(file));
    EXPECT_EQ(Logged("not taken: "), 4);
    EXPECT_EQ(Logged("secret"), 0);
}

TEST_F(VaxoAVConnHttp, WithoutCredentialsUploadsAreRefused) {
    HttpServer server({201});
    SetUploadURL(server.URL());
    connection = httptest::MakeConnection(TestTimes());
    const std::string file = Write("app.log", "text");
    EXPECT_FALSE(Upload(file));
    EXPECT_EQ(connection->Init(42, vaxo::stream()), -1);
    EXPECT_FALSE(Upload(file));
    EXPECT_EQ(connection->Init(0, Sign(key)), -1);
    EXPECT_FALSE(Upload(file));
    EXPECT_EQ(connection->Init(42, Sign(key)), 0);
    EXPECT_TRUE(Upload(file));
    EXPECT_EQ(connection->Init(42, vaxo::stream()), -1);
    EXPECT_FALSE(Upload(file));
    Finish();
    EXPECT_EQ(server.Requests(1).size(), 1U);
}

TEST_F(VaxoAVConnHttp, WhatCannotBeReadIsRefused) {
    HttpServer server({201});
    Connect(server);
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
    EXPECT_FALSE(Upload(Path("missing.log")));
    EXPECT_FALSE(Upload(Path("pipe")));
    EXPECT_FALSE(Upload(Path(".")));
    EXPECT_FALSE(Upload(Path("")));
    EXPECT_FALSE(Upload(""));
    EXPECT_FALSE(Upload("/proc"));
    const std::string cut = Write("app.log", "text") + std::string("\0.txt", 5);
    EXPECT_FALSE(connection->UploadLogFile(
        "bob", vaxo::strutf8(cut.data(), static_cast<uint32>(cut.size())), true));
    Finish();
    EXPECT_TRUE(server.Requests(0).empty());
}

TEST_F(VaxoAVConnHttp, AFileBeyondTheLimitIsRefused) {
    HttpServer server({201});
    Connect(server);
    const std::string file = Write("app.log", "");
    ASSERT_EQ(::truncate(file.c_str(), 16L * 1024 * 1024 + 1), 0);
    EXPECT_FALSE(Upload(file));
}

TEST_F(VaxoAVConnHttp, AServersErrorIsTriedAgainWithTheWholeFile) {
    HttpServer server({500, 201});
    Connect(server);
    EXPECT_TRUE(Upload(Write("app.log", "text")));
    Finish();
    const std::vector<Request> requests = server.Requests(2);
    ASSERT_EQ(requests.size(), 2U);
    for (const Request& request : requests) {
        EXPECT_EQ(request.path, "/upload/42/bob/app.log");
        EXPECT_TRUE(IsSigned(request, 42, key, "bob"));
        EXPECT_EQ(request.body, "text");
    }
    EXPECT_EQ(Logged("to be tried again, answer 500"), 1);
    EXPECT_EQ(Logged("done, 4 bytes, answer 201"), 1);
}

TEST_F(VaxoAVConnHttp, ABusyServerAndALostConnectionAreTriedAgain) {
    HttpServer server({429, httptest::CloseAtOnce, 503, 201});
    Connect(server);
    EXPECT_TRUE(Upload(Write("app.log", "text")));
    Finish();
    EXPECT_EQ(server.Requests(4).size(), 4U);
    EXPECT_EQ(Logged("to be tried again"), 3);
    EXPECT_EQ(Logged("done"), 1);
}

TEST_F(VaxoAVConnHttp, AServerThatNeverAnswersIsTriedAgain) {
    HttpServer server({httptest::NeverAnswer, 201});
    VaxoUploaderTimes times = TestTimes();
    times.transfer.whole = std::chrono::seconds(1);
    Connect(server, times);
    EXPECT_TRUE(Upload(Write("app.log", "text")));
    Finish();
    EXPECT_EQ(Logged("done"), 1);
    EXPECT_GE(Logged("to be tried again"), 1);
}

TEST_F(VaxoAVConnHttp, FourAttemptsAreAll) {
    HttpServer server({500});
    Connect(server);
    EXPECT_TRUE(Upload(Write("app.log", "text")));
    Finish();
    EXPECT_EQ(server.Requests(4).size(), 4U);
    EXPECT_EQ(Logged("failed, answer 500"), 1);
}

TEST_F(VaxoAVConnHttp, AClosedPortIsTriedFourTimes) {
    {
        const HttpServer gone({201});
        Connect(gone);
    }
    EXPECT_TRUE(Upload(Write("app.log", "text")));
    Finish();
    EXPECT_EQ(Logged("to be tried again"), 3);
    EXPECT_EQ(Logged("failed"), 1);
}

TEST_F(VaxoAVConnHttp, ARefusalIsNotTriedAgain) {
    for (const int answer : {403, 400, 413}) {
        HttpServer server({answer});
        Connect(server);
        EXPECT_TRUE(Upload(Write("app.log", "text")));
        Finish();
        EXPECT_EQ(server.Requests(1).size(), 1U);
        EXPECT_EQ(Logged("failed, answer " + std::to_string(answer)), 1);
    }
}

TEST_F(VaxoAVConnHttp, ARedirectIsNotFollowed) {
    HttpServer server({httptest::Redirect, 201});
    Connect(server);
    EXPECT_TRUE(Upload(Write("app.log", "text")));
    Finish();
    EXPECT_EQ(server.Requests(1).size(), 1U);
    EXPECT_EQ(Logged("failed, answer 302"), 1);
}

TEST_F(VaxoAVConnHttp, AFileCutMeanwhileFailsAndIsNotTriedAgain) {
    HttpServer server({201}, false);
    Connect(server);
    // More than what fits into the sockets' buffers, so that the end is still unread.
    const std::string content = ManyBytes() + ManyBytes() + ManyBytes() + ManyBytes();
    EXPECT_TRUE(Upload(Write("app.log", content)));
    ASSERT_EQ(::truncate(Path("app.log").c_str(), 1), 0);
    server.Accept();
    Finish();
    EXPECT_EQ(Logged("failed, the file was cut meanwhile"), 1);
    EXPECT_TRUE(server.Requests(0).empty());
}

TEST_F(VaxoAVConnHttp, AnOfferGoesOutOnlyWithSomethingNewInTheFile) {
    HttpServer server({201});
    Connect(server);
    const std::string file = Write("app.log", "one");
    EXPECT_TRUE(Upload(file, false));
    ASSERT_TRUE(WaitLogged("done"));
    EXPECT_FALSE(Upload(file, false));
    EXPECT_EQ(Logged("not taken: nothing new in it"), 1);
    Append("app.log", " two");
    EXPECT_TRUE(Upload(file, false));
    ASSERT_TRUE(WaitLogged("done", 2));
    EXPECT_FALSE(Upload(file, false));
    EXPECT_TRUE(Upload(Write("other.log", "one"), false));
    Finish();
    const std::vector<Request> requests = server.Requests(3);
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(requests[1].body, "one two");
    EXPECT_EQ(requests[2].path, "/upload/42/bob/other.log");
}

TEST_F(VaxoAVConnHttp, ANewFileOfTheSameNameAndLengthIsNew) {
    HttpServer server({201});
    Connect(server);
    const std::string file = Write("app.log", "one");
    EXPECT_TRUE(Upload(file, false));
    ASSERT_TRUE(WaitLogged("done"));
    EXPECT_EQ(std::rename(file.c_str(), Path("app.1.log").c_str()), 0);
    Write("app.log", "two");
    EXPECT_TRUE(Upload(file, false));
    EXPECT_EQ(server.Requests(2).size(), 2U);
}

TEST_F(VaxoAVConnHttp, WhatSomebodyAskedForAlwaysGoesOut) {
    HttpServer server({201});
    Connect(server);
    const std::string file = Write("app.log", "");
    EXPECT_FALSE(Upload(file, false));
    EXPECT_TRUE(Upload(file));
    ASSERT_TRUE(WaitLogged("done, 0 bytes"));
    EXPECT_TRUE(Upload(file));
    ASSERT_TRUE(WaitLogged("done, 0 bytes", 2));
    ASSERT_EQ(server.Requests(2).size(), 2U);
    EXPECT_EQ(server.Requests(2)[1].body, "");
}

TEST_F(VaxoAVConnHttp, AnUploadThatFailedIsNotRemembered) {
    HttpServer server({403, 201});
    Connect(server);
    const std::string file = Write("app.log", "one");
    EXPECT_TRUE(Upload(file, false));
    ASSERT_TRUE(WaitLogged("failed"));
    EXPECT_TRUE(Upload(file, false));
    ASSERT_TRUE(WaitLogged("done"));
    EXPECT_FALSE(Upload(file, false));
}
