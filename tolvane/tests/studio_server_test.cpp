// The studio's server run as a program and probed over its socket, without a browser: a port in
// use, bodies over the upload limit, slow clients, headers sent too slowly, pipelined requests,
// stop signals, equal argument values, an output directory made again, saves and downloads made
// from what earlier changes left in the cache, and saves that keep the picture's line in the
// project file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "directory.hpp"
#include "files.hpp"
#include "process_runner.hpp"
#include "running_program.hpp"

namespace {

namespace fs = std::filesystem;
using tolvane::testing::LoopbackConnection;
using tolvane::testing::RunningProgram;
using tolvane::testing::ScratchDir;
using tolvane::testing::StopRequest;

// `tolvane studio` running in a child process, with its own temporary folder.
class RunningStudio {
public:
    // Blocks until the address line is complete or the program has ended. In the second case port_
    // stays 0 and token_ empty, so a test asks listening() before it builds a request from them.
    RunningStudio(const std::vector<std::string>& arguments, const fs::path& temporary)
        : program_(TOLVANE_EXE, with_command(arguments), temporary) {
        // The whole address line, "Studio: open http://127.0.0.1:PORT/?token=HEX (Ctrl+C ends it)",
        // or the end of the program.
        const std::string start = "http://127.0.0.1:";
        // Output can arrive in pieces, so seeing the start of the address is not enough: the port
        // or the token might still be cut short. Text printed after the token has to be there too,
        // looked for from the address onwards.
        const bool found = program_.read_output_until([&](const std::string& output) {
            return output.find(start) != std::string::npos &&
                   output.find(" (Ctrl+C", output.find(start)) != std::string::npos;
        });
        if (!found) return;
        const std::string& output = program_.output();
        const std::size_t at = output.find(start) + start.size();
        const std::size_t token_at = output.find("/?token=", at);
        port_ = static_cast<std::uint16_t>(std::stoi(output.substr(at, token_at - at)));
        token_ = output.substr(token_at + 8, output.find(' ', token_at) - token_at - 8);
    }

    bool listening() const { return port_ != 0; }
    std::uint16_t port() const { return port_; }
    const std::string& token() const { return token_; }
    void request_stop(StopRequest request) { program_.request_stop(request); }
    // The exit status; a studio still running after a minute is ended and counts as -1.
    int wait_for_end() {
        // The limit turns a studio that hangs into a failed expectation instead of a test that
        // never ends. After the kill the child is still waited for, but its own status is dropped,
        // since -1 cannot be mistaken for the 0 or 101 the tests expect.
        if (program_.ends_within(std::chrono::seconds(60))) return program_.wait_for_end();
        program_.request_stop(StopRequest::Kill);
        program_.wait_for_end();
        return -1;
    }
    std::string errors() { return program_.errors(); }

private:
    // Static, as it is called from the initializer list, before any member exists. The subcommand
    // goes first, so {"pictures", "--port", "80"} becomes studio pictures --port 80.
    static std::vector<std::string> with_command(const std::vector<std::string>& arguments) {
        std::vector<std::string> words = {"studio"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        return words;
    }

    RunningProgram program_;
    // 0 means that no address was read, which is what listening() tests.
    std::uint16_t port_ = 0;
    std::string token_;
};

// What exchange() keeps of a response. The headers are dropped, so the pipelining test, which
// needs Content-Length, reads its connection directly.
struct Answer {
    int status = 0;
    std::string body;
};

// One request on a connection of its own; the answer read until the server closes, or nothing
// within `limit`.
std::optional<Answer> exchange(std::uint16_t port, const std::string& head, std::string_view body = {},
                               std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    // Reading goes on until the server closes, so the head has to ask for that with "Connection:
    // close", as request_head() does. On a connection kept open the wait would run to `limit` and
    // give nothing.
    LoopbackConnection connection(port);
    if (!connection.connected()) return std::nullopt;
    connection.send(head);
    connection.send(body);
    const auto text = connection.receive_until_closed(limit);
    // "HTTP/1.1 200" is 12 characters long, with the status at offset 9. Anything shorter has no
    // full status to read and counts as no answer.
    if (!text || text->size() < 12) return std::nullopt;
    const std::size_t split = text->find("\r\n\r\n");
    // Without the blank line that ends the head, the body is left empty; otherwise it starts after
    // the 4 characters of that line end pair.
    return Answer{std::stoi(text->substr(9, 3)), split == std::string::npos ? "" : text->substr(split + 4)};
}

// Builds a whole request head with the studio's token and its own Host. Each line in `headers`
// must bring its own "\r\n", because the last "\r\n" added here is the blank line that ends the
// head.
std::string request_head(const RunningStudio& studio, const std::string& method, const std::string& target,
                         const std::string& headers = "") {
    // The token is joined to whatever query there is: "/api/pictures" becomes
    // "/api/pictures?token=…", and "/api/convert?a0=8" becomes "/api/convert?a0=8&token=…".
    const char separator = target.find('?') == std::string::npos ? '?' : '&';
    return method + " " + target + separator + "token=" + studio.token() + " HTTP/1.1\r\nHost: 127.0.0.1:" +
           std::to_string(studio.port()) + "\r\nConnection: close\r\n" + headers + "\r\n";
}

std::optional<Answer> get(const RunningStudio& studio, const std::string& target) {
    return exchange(studio.port(), request_head(studio, "GET", target));
}

// The length is stated for an empty body too, as "Content-Length: 0". Tests that need other
// framing, such as chunks or two lengths, call exchange() with headers of their own.
std::optional<Answer> post(const RunningStudio& studio, const std::string& target, std::string_view body = {}) {
    return exchange(studio.port(), request_head(studio, "POST", target,
                                                "Content-Length: " + std::to_string(body.size()) + "\r\n"),
                    body);
}

// The JSON at the start of a conversion's answer.
std::string convert_json(const Answer& answer) {
    // The answer begins with the JSON's length in 4 bytes, followed by the JSON and then the rest
    // of the data. A body too short to hold the length gives an empty string.
    if (answer.body.size() < 4) return {};
    std::size_t length = 0;
    // The length is little-endian, so the loop starts at the highest byte: 2C 01 00 00 goes
    // through 0, 0 and 1 to 1 * 256 + 44 = 300. The cast to unsigned char matters where char is
    // signed, as a byte from 80 up would otherwise turn negative and spoil the sum.
    for (int i = 3; i >= 0; --i) length = length << 8 | static_cast<unsigned char>(answer.body[static_cast<std::size_t>(i)]);
    return answer.body.substr(4, length);
}

// Set by the build. Tests that rewrite a picture or look into a project file copy the picture to a
// scratch folder first and start the studio there.
const std::string SAMPLES = TOLVANE_SAMPLES_DIR;

TEST(StudioServer, APortInUseIsRefusedWithTheReason) {
    // Declared before the studio here and in the other tests: locals are destroyed in reverse
    // order, so the folder outlives the program that uses it.
    const ScratchDir scratch;
    RunningStudio first({SAMPLES, "--out", (scratch / "out").string()}, scratch.path());
    ASSERT_TRUE(first.listening());
    // The first studio was given no port, so its number is known only from the address it printed.
    // The second is told to take that same number.
    RunningStudio second({SAMPLES, "--port", std::to_string(first.port())}, scratch.path());
    // The second never prints an address. Its constructor returns because the program ended, which
    // leaves the port at 0.
    EXPECT_FALSE(second.listening());
    EXPECT_EQ(second.wait_for_end(), 101);
    // The system's words for it: "Address already in use (os error 98)" on Linux.
    EXPECT_NE(second.errors().find("Failed to listen on 127.0.0.1:" + std::to_string(first.port()) + ": "),
              std::string::npos);
    // The first still answers alone.
    const auto answer = get(first, "/api/pictures");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
}

TEST(StudioServer, EqualArgumentValuesAllReachTheConverter) {
    const ScratchDir scratch;
    RunningStudio studio({SAMPLES, "--out", (scratch / "out").string()}, scratch.path());
    ASSERT_TRUE(studio.listening());
    // Each argument has a numbered name of its own, a0 and a1, so two equal values remain two
    // different pairs of the query. The JSON must show both 64s, as width and as height.
    const auto square = get(studio, "/api/convert?picture=picture.png&a0=64&a1=64");
    ASSERT_TRUE(square);
    ASSERT_EQ(square->status, 200) << square->body;
    EXPECT_NE(convert_json(*square).find("\"width\":64,\"height\":64,"), std::string::npos) << convert_json(*square);
    // The old form, whose equal pairs the HTTP library merges, is refused rather than misread.
    const auto old_form = get(studio, "/api/convert?picture=picture.png&arg=64&arg=64");
    ASSERT_TRUE(old_form);
    EXPECT_EQ(old_form->status, 400);

    // Four of the six arguments are 144. If equal values were merged or put in another order, the
    // command in the answer or the size in the saved file would come out wrong.
    const auto saved = post(studio, "/api/save?picture=picture.png&output=Tones.PIX&a0=144&a1=144&a2=--brightness"
                                    "&a3=144&a4=--contrast&a5=144");
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->status, 200) << saved->body;
    // The output's path is quoted where it holds a backslash (Windows).
    EXPECT_NE(saved->body.find("Tones.PIX" + std::string(saved->body.find("Tones.PIX'") == std::string::npos ? "" : "'") +
                               " 144 144 --brightness 144 --contrast 144\""),
              std::string::npos)
        << saved->body;
    const auto bytes = tolvane::testing::read_file(scratch / "out" / "Tones.PIX");
    ASSERT_GE(bytes.size(), 8u);
    // Width and height are 16-bit little-endian numbers at bytes 4 and 6, so 144 is stored as the
    // bytes 144 and 0. The size check before this keeps the four reads inside the file.
    EXPECT_EQ(bytes[4] | bytes[5] << 8, 144);
    EXPECT_EQ(bytes[6] | bytes[7] << 8, 144);

    // Output names with control characters are refused.
    for (const std::string name : {"a%0Ab.pix", "a%1Bb.pix", "a%7Fb.pix", "pix", "a.pixx"}) {
        const auto refused = post(studio, "/api/save?picture=picture.png&a0=8&a1=8&output=" + name);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400) << name;
    }
}

TEST(StudioServer, BodiesOverTheLimitAreRefusedHoweverTheyAreSent) {
    const ScratchDir scratch;
    RunningStudio studio({SAMPLES}, scratch.path());
    ASSERT_TRUE(studio.listening());
    const std::string chunk(1 << 20, 'x');
    std::string chunked;
    const std::string size_line = "100000\r\n";  // 1 MiB in hexadecimal
    // Each chunk is its size in hexadecimal, the data and a line end; the chunk of size 0 added
    // after the loop ends the body. That makes 65 MiB, and with no length stated the server can
    // only learn it by counting what arrives.
    for (int i = 0; i < 65; ++i) chunked += size_line + chunk + "\r\n";
    chunked += "0\r\n\r\n";
    // The stated length is 64 MiB plus one byte with no body sent at all, so the 413 has to come
    // from the header alone. The form is tiny and is refused for its type, not its size. The last
    // case shows that chunks as such are accepted, and it is the one upload counted further down.
    const struct {
        const char* what;
        std::string headers;
        std::string body;
        int status;
    } cases[] = {
        {"chunked, over", "Transfer-Encoding: chunked\r\nContent-Type: image/png\r\n", chunked, 413},
        {"chunked without a type, over", "Transfer-Encoding: chunked\r\n", chunked, 413},
        {"stated length over", "Content-Length: " + std::to_string((64u << 20) + 1) + "\r\n", "", 413},
        {"a form", "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 7\r\n", "--b--\r\n", 415},
        {"chunked without a type, small", "Transfer-Encoding: chunked\r\n", "3\r\nabc\r\n0\r\n\r\n", 200},
    };
    for (const auto& c : cases) {
        const auto answer =
            exchange(studio.port(), request_head(studio, "POST", "/api/upload?name=u.png", c.headers), c.body);
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->status, c.status) << c.what << ": " << answer->body;
    }
    // A request the server cannot read still gets a line saying why.
    const auto long_address = get(studio, "/api/pictures?x=" + std::string(20000, 'a'));
    ASSERT_TRUE(long_address);
    EXPECT_EQ(long_address->status, 414);
    EXPECT_EQ(long_address->body, "The request's address is too long");
    // Nothing but the one small upload is kept, and of many at most eight, the newest.
    const auto kept = [&] {
        // Looks one level down, into the folders made in the temporary folder, and counts the
        // files that hold something. An empty file is not an upload that was kept. Everything
        // directly in the scratch folder has to be a folder, or the inner iterator throws.
        std::size_t files = 0;
        for (const auto& folder : fs::directory_iterator(scratch.path())) {
            for (const auto& entry : fs::directory_iterator(folder)) files += fs::file_size(entry.path()) > 0 ? 1u : 0u;
        }
        return files;
    };
    EXPECT_EQ(kept(), 1u);
    // With the small upload before them these make ten, of which eight stay. Uploads are numbered
    // from 0, so number 0 is among the oldest and gone by now, which the studio answers with 410
    // rather than with some other picture.
    for (int i = 0; i < 9; ++i) ASSERT_EQ(post(studio, "/api/upload?name=u.png", "abc")->status, 200);
    EXPECT_EQ(kept(), 8u);
    EXPECT_EQ(get(studio, "/api/convert?upload=0&a0=8&a1=8")->status, 410);
}

TEST(StudioServer, BodyLengthsAndMethodsAreTakenStrictly) {
    const ScratchDir scratch;
    RunningStudio studio({SAMPLES}, scratch.path());
    ASSERT_TRUE(studio.listening());
    // Two different lengths, or a length together with chunks, leave it open where the body ends,
    // so they are refused with 400. The same length stated twice leaves no doubt and passes, and a
    // POST without any length has an empty body. Other methods get 405 on this address.
    const struct {
        const char* what;
        std::string method;
        std::string headers;
        std::string body;
        int status;
    } cases[] = {
        {"two different lengths", "POST", "Content-Length: 3\r\nContent-Length: 4\r\n", "abcd", 400},
        {"a length and chunked", "POST", "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n", "3\r\nabc\r\n0\r\n\r\n",
         400},
        {"the same length twice", "POST", "Content-Length: 3\r\nContent-Length: 3\r\n", "abc", 200},
        {"no length: an empty body", "POST", "", "", 200},
        {"PUT", "PUT", "Content-Length: 3\r\n", "abc", 405},
        {"TRACE", "TRACE", "", "", 405},
        {"DELETE", "DELETE", "", "", 405},
    };
    for (const auto& c : cases) {
        // The limit is shorter than the usual 20 seconds: a server that waited for bytes that are
        // never sent would show up here as no answer.
        const auto answer = exchange(studio.port(), request_head(studio, c.method, "/api/upload?name=u.png", c.headers),
                                     c.body, std::chrono::seconds(5));
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->status, c.status) << c.what << ": " << answer->body;
    }
}

TEST(StudioServer, AnUploadThatFailsIsNamedByItsOwnFileName) {
    const ScratchDir scratch;
    RunningStudio studio({SAMPLES}, scratch.path());
    ASSERT_TRUE(studio.listening());
    // The upload itself succeeds although the text is no picture, because its content is not
    // judged at this point. Only the conversion that follows has to decode it and fails with 422.
    ASSERT_EQ(post(studio, "/api/upload?name=notes.txt", "no picture here")->status, 200);
    const auto answer = get(studio, "/api/convert?upload=0&a0=8&a1=8");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 422);
    EXPECT_NE(answer->body.find("\"notes.txt\""), std::string::npos) << answer->body;
    // The message gives the name the user chose and must not show where the studio keeps the
    // upload in its temporary folder.
    EXPECT_EQ(answer->body.find(scratch.path().string()), std::string::npos) << answer->body;
}

TEST(StudioServer, SlowClientsDoNotHoldOthersUp) {
    const ScratchDir scratch;
    RunningStudio studio({SAMPLES}, scratch.path());
    ASSERT_TRUE(studio.listening());
    // Nine connections that each send a header line now and then, never finishing.
    std::vector<std::unique_ptr<LoopbackConnection>> slow;
    for (int i = 0; i < 9; ++i) {
        slow.push_back(std::make_unique<LoopbackConnection>(studio.port()));
        ASSERT_TRUE(slow.back()->connected());
        // A request line and no blank line after it, so the server has to go on waiting for the
        // rest of the head.
        slow.back()->send("GET / HTTP/1.1\r\n");
    }
    // Three rounds with a pause of 700 ms keep the nine connections busy for about 2.1 seconds.
    // The probe starts at 200 ms and gives up after 1 second, at about 1.2 seconds, so it runs
    // entirely while they are still sending.
    std::thread trickle([&] {
        for (int round = 0; round < 3; ++round) {
            for (const auto& connection : slow) connection->send("X-Slow: 1\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto answer = exchange(studio.port(), request_head(studio, "GET", "/api/pictures"), {},
                                 std::chrono::milliseconds(1000));
    // Joined before any ASSERT can leave the function, since destroying a thread that is still
    // joinable ends the whole test program. The connections are cleared only afterwards, because
    // the thread uses them until its last round.
    trickle.join();
    slow.clear();
    ASSERT_TRUE(answer) << "no answer within 1 s";
    EXPECT_EQ(answer->status, 200);
}

TEST(StudioServer, HeadersSentTooSlowlyAreCutOff) {
    const ScratchDir scratch;
    RunningStudio studio({SAMPLES}, scratch.path());
    ASSERT_TRUE(studio.listening());
    // As many connections as the studio has threads, each sending a byte of a header line every
    // half second, never finishing it.
    std::vector<std::unique_ptr<LoopbackConnection>> slow;
    for (int i = 0; i < 64; ++i) {
        slow.push_back(std::make_unique<LoopbackConnection>(studio.port()));
        ASSERT_TRUE(slow.back()->connected());
        // The header line is left open, without a line end, so that every "x" sent later makes the
        // same line longer and the head is never complete.
        slow.back()->send("GET / HTTP/1.1\r\nX-Slow: ");
    }
    // Written by this thread and read by the trickling one, hence atomic.
    std::atomic<bool> done = false;
    std::thread trickle([&] {
        while (!done) {
            for (const auto& connection : slow) connection->send("x");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    // Another client is answered once their time is up, however long they go on.
    std::optional<Answer> answer;
    const auto start = std::chrono::steady_clock::now();
    // While the slow connections hold the threads a try may well come back with nothing, so it is
    // repeated, one second at most each time, until a 200 arrives or 20 seconds are over. The last
    // try is the one judged at the end.
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20) && !(answer && answer->status == 200)) {
        answer = exchange(studio.port(), request_head(studio, "GET", "/api/pictures"), {}, std::chrono::seconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // And none of them is held past the time for a head, still sending as they are.
    std::size_t open = 0;
    for (const auto& connection : slow) {
        // The 12 seconds count from `start` for all connections together, not for each in turn. If
        // the loop before took 13 seconds, `left` is -1000 ms and is raised to 1 ms, enough to
        // notice a connection that is already closed. `done` is still false, so the bytes keep
        // coming meanwhile.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(start + std::chrono::seconds(12) -
                                                                                std::chrono::steady_clock::now());
        if (!connection->receive_until_closed(std::max(left, std::chrono::milliseconds(1)))) ++open;
    }
    // Set before the join, which would otherwise wait for a loop that has no other way to end. The
    // expectations come after it, so that a failed ASSERT cannot leave with the thread running.
    done = true;
    trickle.join();
    slow.clear();
    ASSERT_TRUE(answer) << "no answer within 20 s";
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(open, 0u) << "slow connections still open after 12 s";
}

TEST(StudioServer, PipelinedRequestsAreAnsweredInOrder) {
    const ScratchDir scratch;
    RunningStudio studio({SAMPLES}, scratch.path());
    ASSERT_TRUE(studio.listening());
    // The end of each target and the first header lines, shared by all the requests. It does not
    // ask for the connection to be closed: only the last request does that, as an earlier one
    // would cut off the answers after it.
    const std::string query = "token=" + studio.token() + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(studio.port()) + "\r\n";
    // Sent at once: bodies with a length and chunked, a HEAD, and a last request that closes.
    const struct {
        std::string request;
        int status;
        std::string body;  // the start of it
    } cases[] = {
        {"POST /api/upload?name=a.png&" + query + "Content-Length: 3\r\n\r\nabc", 200, "{\"upload\":0,"},
        {"POST /api/upload?name=b.png&" + query + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 200,
         "{\"upload\":1,"},
        {"HEAD /api/pictures?" + query + "\r\n", 200, ""},
        {"GET /api/pictures?" + query + "\r\n", 200, "{\"pictures\":"},
        {"GET /nowhere?" + query + "Connection: close\r\n\r\n", 404, "Not found"},
    };
    std::string requests;
    for (const auto& c : cases) requests += c.request;
    LoopbackConnection connection(studio.port());
    ASSERT_TRUE(connection.connected());
    // Everything is sent before anything is read, so the server finds later requests waiting
    // behind the one it is working on. It must take exactly the body of each, or the next request
    // would start in the wrong place.
    connection.send(requests);
    const auto text = connection.receive_until_closed(std::chrono::seconds(20));
    ASSERT_TRUE(text);
    // The answers one after another, each body as long as its Content-Length says (none for HEAD).
    std::size_t at = 0;
    std::vector<std::size_t> lengths;
    for (const auto& c : cases) {
        const std::size_t head_end = text->find("\r\n\r\n", at);
        ASSERT_NE(head_end, std::string::npos) << "no answer to " << c.request << " in " << *text;
        const std::string head = text->substr(at, head_end - at);
        EXPECT_EQ(head.substr(0, 12), "HTTP/1.1 " + std::to_string(c.status)) << c.request;
        const std::size_t length_at = head.find("Content-Length: ");
        ASSERT_NE(length_at, std::string::npos) << head;
        lengths.push_back(std::stoul(head.substr(length_at + 16)));
        // A HEAD answer states a length but sends no body, so the next answer starts right after
        // its blank line. Stepping over the stated length here would skip into the GET answer.
        const std::size_t body_size = c.request.starts_with("HEAD") ? 0 : lengths.back();
        EXPECT_EQ(text->substr(head_end + 4, body_size).substr(0, c.body.size()), c.body) << c.request;
        at = head_end + 4 + body_size;
    }
    // The walk has to end exactly at the last byte received: nothing may follow the answer that
    // closes the connection.
    EXPECT_EQ(at, text->size());
    // Cases 2 and 3 ask for the same address, first with HEAD and then with GET.
    EXPECT_EQ(lengths[2], lengths[3]) << "a HEAD answer states the length of the GET answer";
}

TEST(StudioServer, StopRequestsLeaveNoFolderBehind) {
    // Each case lists the requests to send one after another without waiting. The second
    // termination can therefore arrive while the studio is already ending because of the first.
    const struct {
        const char* what;
        std::vector<StopRequest> requests;
    } cases[] = {
        {"a hangup", {StopRequest::Hangup}},
        {"an interrupt", {StopRequest::Interrupt}},
        {"two terminations", {StopRequest::Terminate, StopRequest::Terminate}},
        {"a break (SIGQUIT, Ctrl-Break)", {StopRequest::Break}},
    };
    if (!tolvane::testing::stop_request_available(StopRequest::Terminate)) {
        GTEST_SKIP() << "no stop request but the forced end reaches a program started without a console here";
    }
    for (const auto& c : cases) {
        // Which requests can be delivered depends on the system, so a case that cannot be sent is
        // passed over while the others still run.
        if (!tolvane::testing::stop_request_available(c.requests.front())) continue;
        // Each round has a fresh folder and a fresh studio. The moment at which a request meets
        // the program varies, so one good ending would say little.
        for (int round = 0; round < 4; ++round) {
            const ScratchDir scratch;
            RunningStudio studio({SAMPLES}, scratch.path());
            ASSERT_TRUE(studio.listening()) << c.what;
            for (const StopRequest request : c.requests) studio.request_stop(request);
            // Status 0 means that the studio ended in an orderly way; one that ignored the request
            // would be killed and give -1. The folder is looked at only after this wait, when the
            // program can no longer be cleaning up.
            EXPECT_EQ(studio.wait_for_end(), 0) << c.what;
            EXPECT_TRUE(fs::is_empty(scratch.path())) << c.what;
        }
    }
}

// The number of the decoded picture that a conversion's answer names.
std::string picture_number(const std::optional<Answer>& answer) {
    // Failures come back as text instead of a number, so that a failed comparison prints something
    // useful: "no answer" here, or the whole JSON when it names no picture.
    if (!answer || answer->status != 200) return "no answer";
    const std::string json = convert_json(*answer);
    const std::size_t at = json.find("\"picture\":");
    // `"picture":` is 10 characters long, and the value ends at the next comma:
    // `"picture":3,"width":8` gives "3".
    return at == std::string::npos ? json : json.substr(at + 10, json.find(',', at) - at - 10);
}

TEST(StudioServer, APictureRewrittenOnDiskIsDecodedAgainEvenWithItsOldSizeAndTime) {
    const ScratchDir scratch;
    fs::create_directory(scratch / "pictures");
    const fs::path picture = scratch / "pictures" / "picture.png";
    fs::copy_file(SAMPLES + "/picture.png", picture);
    RunningStudio studio({(scratch / "pictures").string()}, scratch.path());
    ASSERT_TRUE(studio.listening());
    const std::string convert = "/api/convert?picture=picture.png&a0=32&a1=16";
    const std::string first = picture_number(get(studio, convert));
    // The number stands for one decoding, so the same number twice means that the decoded picture
    // was used again.
    EXPECT_EQ(picture_number(get(studio, convert)), first) << "an unchanged picture is decoded once";
    // The same bytes written again, and the old time set back: only the change time tells.
    const auto time = fs::last_write_time(picture);
    const auto bytes = tolvane::testing::read_file(picture);
    fs::remove(picture);
    tolvane::testing::write_file(picture, bytes);
    // Has to come after the write, which sets a new time of its own. Size, content and
    // modification time are then all as before, and still a new number is expected.
    fs::last_write_time(picture, time);
    EXPECT_NE(picture_number(get(studio, convert)), first);
}

TEST(StudioServer, SavesGoWhereTheOutputDirectoryIsNow) {
    const ScratchDir scratch;
    const fs::path out = scratch / "out";
    RunningStudio studio({SAMPLES, "--out", out.string()}, scratch.path());
    ASSERT_TRUE(studio.listening());
    const std::string save = "/api/save?picture=picture.png&output=a.pix&a0=16&a1=8";
    // Nothing has made the output directory yet, so this first save also shows that the studio
    // creates it.
    ASSERT_EQ(post(studio, save)->status, 200);
    // Removed and made again.
    fs::remove_all(out);
    // The path is the same but the directory is a new and empty one, so the a.pix found after the
    // second save can only come from that save.
    fs::create_directory(out);
    const auto again = post(studio, save);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200) << again->body;
    EXPECT_TRUE(fs::exists(out / "a.pix"));
    // Renamed: the file goes to the directory that has the name now, as the answer says.
    fs::rename(out, scratch / "old");
    fs::create_directory(out);
    const auto renamed = post(studio, save);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->status, 200) << renamed->body;
    EXPECT_TRUE(fs::exists(out / "a.pix"));
    EXPECT_NE(renamed->body.find("\"saved\":\"" + (out / "a.pix").string() + "\""), std::string::npos) << renamed->body;
}

// A picture, and an output folder, whose full paths are longer than 260 characters, where
// Windows' plain paths end: the studio lists, converts and saves as anywhere else.
TEST(StudioServer, PicturesAndOutputsDeeperThanTwoHundredSixtyCharactersWork) {
    const ScratchDir scratch;
    const char separator = static_cast<char>(fs::path::preferred_separator);
    std::string deep = (scratch / "deep").string();
    // Five names of 60 characters with their separators add 305 characters to the scratch path.
    // Each single name stays short, so only the length of the whole path is put to the test.
    for (int i = 0; i < 5; ++i) deep += separator + std::string(60, static_cast<char>('a' + i));
    ASSERT_GT(deep.size(), 300u);
    const std::string out = deep + separator + "out";
    tolvane::create_directories(out);
    {
        // Closed and out of scope before the studio starts, so that it finds a complete picture.
        // This copy, the folders and the reading at the end use tolvane's own file functions, as
        // the paths are too long for plain ones on Windows.
        auto copy = tolvane::OutputFile::create(deep + separator + "picture.png");
        const tolvane::Bytes bytes = tolvane::read_whole_file(SAMPLES + "/picture.png");
        copy.write(std::span<const std::uint8_t>(bytes));
        copy.close();
    }
    RunningStudio studio({deep, "--out", out}, scratch.path());
    ASSERT_TRUE(studio.listening()) << studio.errors();
    const auto listed = get(studio, "/api/pictures");
    ASSERT_TRUE(listed);
    EXPECT_NE(listed->body.find("\"picture.png\""), std::string::npos) << listed->body;
    const auto converted = get(studio, "/api/convert?picture=picture.png&a0=16&a1=8");
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->status, 200) << converted->body;
    const auto saved = post(studio, "/api/save?picture=picture.png&output=deep.pix&a0=16&a1=8");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, 200) << saved->body;
    const tolvane::Bytes written = tolvane::read_whole_file(out + separator + "deep.pix");
    ASSERT_GE(written.size(), 8u);
    // The size asked for, 16 by 8, read from the same header fields as in the other save test.
    EXPECT_EQ(written[4] | written[5] << 8, 16);
    EXPECT_EQ(written[6] | written[7] << 8, 8);
}

// The query of `arguments` as the page sends them: a0, a1, … (none of them needs escaping here).
std::string argument_query(const std::vector<std::string>& arguments) {
    // {"64", "48"} gives "&a0=64&a1=48". Each pair starts with "&", so the caller needs another
    // parameter before it, here the picture or the output. The values go in unescaped.
    std::string query;
    for (std::size_t i = 0; i < arguments.size(); ++i) query += "&a" + std::to_string(i) + "=" + arguments[i];
    return query;
}

TEST(StudioServer, SavesAndDownloadsAfterOtherChangesAreWhatQuantaraWrites) {
    // Each save and download follows a change with other options, of the same picture: the one
    // picture decoded, its measures and the picture scaled for the change before are used again,
    // and must give quantara's own file for the options saved.
    const struct {
        std::vector<std::string> shown;
        std::vector<std::string> saved;
    } cases[] = {
        {{"64", "48", "--gravity", "attention"},
         {"64", "48", "--gravity", "attention", "--brightness", "130", "--dither-mode", "ordered"}},
        {{"64", "48", "--gravity", "attention", "--brightness", "130"}, {"80", "40", "--gravity", "attention"}},
        {{"32", "32", "--fit", "--border", "3"}, {"32", "32", "--fit", "--border", "3"}},
        {{"40", "20", "--crop", "10,10,200,100"}, {"40", "20", "--crop", "10,10,200,100", "--contrast", "150"}},
        {{"48", "48", "--gravity", "attention", "--transparent", "black"},
         {"48", "48", "--gravity", "attention", "--transparent", "alpha"}},
    };
    const ScratchDir scratch;
    RunningStudio studio({SAMPLES, "--out", (scratch / "out").string()}, scratch.path());
    ASSERT_TRUE(studio.listening());
    // The number of the decoded picture before any case has run. The last expectation asks for it
    // again, and a different number would mean that a round had decoded the picture anew.
    const std::string first = picture_number(get(studio, "/api/convert?picture=picture.png&a0=8&a1=8"));
    int round = 0;
    for (const auto& c : cases) {
        const std::string name = "saved" + std::to_string(round++) + ".pix";
        SCOPED_TRACE(name);
        const auto shown = get(studio, "/api/convert?picture=picture.png" + argument_query(c.shown));
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->status, 200) << shown->body;
        // Save and download get the very same query, so one run of quantara can stand as the
        // measure for both.
        const std::string query = "?picture=picture.png&output=" + name + argument_query(c.saved);
        const auto saved = post(studio, "/api/save" + query);
        ASSERT_TRUE(saved);
        ASSERT_EQ(saved->status, 200) << saved->body;
        const auto downloaded = get(studio, "/api/pix" + query);
        ASSERT_TRUE(downloaded);
        ASSERT_EQ(downloaded->status, 200) << downloaded->body;

        // The reference is made by the separate program from the same picture and the same
        // options, without any cache. Its file is written over in every round and read straight
        // away.
        std::vector<std::string> words = {SAMPLES + "/picture.png", (scratch / "quantara.pix").string()};
        words.insert(words.end(), c.saved.begin(), c.saved.end());
        const tolvane::testing::RunResult converted = tolvane::testing::run(QUANTARA_EXE, words);
        ASSERT_EQ(converted.status, 0) << converted.err;
        const auto expected = tolvane::testing::read_file(scratch / "quantara.pix");
        EXPECT_EQ(tolvane::testing::read_file(scratch / "out" / name), expected);
        EXPECT_EQ(std::vector<std::uint8_t>(downloaded->body.begin(), downloaded->body.end()), expected);
    }
    EXPECT_EQ(picture_number(get(studio, "/api/convert?picture=picture.png&a0=8&a1=8")), first)
        << "the picture is decoded once";
}

// The text of the file at `path`.
std::string text_of(const fs::path& path) {
    // Read as bytes, so that "\r\n" comes back unchanged and the comparisons cover line ends too.
    const std::vector<std::uint8_t> bytes = tolvane::testing::read_file(path);
    return {bytes.begin(), bytes.end()};
}

TEST(StudioServer, ASaveWritesThePicturesLineAndKeepsEveryOtherByteOfTheProject) {
    const ScratchDir scratch;
    fs::create_directories(scratch / "game" / "pix");
    fs::copy_file(fs::path(SAMPLES) / "picture.png", scratch / "game" / "picture.png");
    // These two lines put the quantara line at number 3. They end in "\r\n" while the last line of
    // the file has no end at all, so a save has to keep both and still add a line properly.
    const std::string comments = "# The title\r\n\r\n";
    tolvane::testing::write_file(scratch / "game" / "Tolvanefile",
                                 comments + "quantara picture.png pix/picture.pix 16 8 -d  # small\r\nbundra pix game.pak");
    RunningStudio studio({(scratch / "game").string(), "--out", (scratch / "game" / "pix").string()}, scratch.path());
    ASSERT_TRUE(studio.listening()) << studio.errors();
    const auto listed = get(studio, "/api/pictures");
    ASSERT_TRUE(listed);
    EXPECT_NE(listed->body.find("\"exists\":true,\"lines\":{\"picture.png\":{\"line\":3,\"output\":\"picture.pix\","
                                "\"controls\":{\"width\":\"16\",\"height\":\"8\","),
              std::string::npos)
        << listed->body;
    // The `-d` of the project's line comes back as the value of a control, so the page can start
    // from what the file says.
    EXPECT_NE(listed->body.find("\"dither\":\"classic\""), std::string::npos) << listed->body;

    const auto replaced = post(studio, "/api/save?picture=picture.png&output=picture.pix&a0=16&a1=8&a2=--brightness&a3=120");
    ASSERT_TRUE(replaced);
    ASSERT_EQ(replaced->status, 200) << replaced->body;
    EXPECT_NE(replaced->body.find("\"line\":3,\"done\":\"replaced\"}}"), std::string::npos) << replaced->body;
    const auto added = post(studio, "/api/save?picture=picture.png&output=other.pix&a0=8&a1=8");
    ASSERT_TRUE(added);
    ASSERT_EQ(added->status, 200) << added->body;
    EXPECT_NE(added->body.find("\"line\":5,\"done\":\"added\"}}"), std::string::npos) << added->body;
    EXPECT_EQ(text_of(scratch / "game" / "Tolvanefile"),
              comments + "quantara picture.png pix/picture.pix 16 8 --brightness 120  # small\r\nbundra pix game.pak\r\n"
                         "quantara picture.png pix/other.pix 8 8\r\n");

    // Without a project file, one is started only when the page asks, its output named through "..".
    fs::create_directories(scratch / "fresh");
    fs::copy_file(fs::path(SAMPLES) / "picture.png", scratch / "fresh" / "picture.png");
    RunningStudio fresh({(scratch / "fresh").string(), "--out", (scratch / "out").string()}, scratch.path());
    ASSERT_TRUE(fresh.listening()) << fresh.errors();
    const std::string save = "/api/save?picture=picture.png&output=a.pix&a0=16&a1=8";
    // Saying nothing and saying no are the same: the picture is saved with 200 both times, and no
    // project file appears.
    for (const char* project : {"", "&project=no"}) {
        const auto declined = post(fresh, save + project);
        ASSERT_TRUE(declined);
        EXPECT_EQ(declined->status, 200) << declined->body;
        EXPECT_FALSE(fs::exists(scratch / "fresh" / "Tolvanefile")) << project;
    }
    const auto started = post(fresh, save + "&project=start");
    ASSERT_TRUE(started);
    EXPECT_EQ(started->status, 200) << started->body;
    EXPECT_NE(started->body.find("\"line\":1,\"done\":\"started\"}}"), std::string::npos) << started->body;
    // The output directory lies beside the project's folder, not in it, so the path written there
    // climbs out with "..". A file started from nothing uses plain "\n" line ends.
    EXPECT_EQ(text_of(scratch / "fresh" / "Tolvanefile"), "quantara picture.png ../out/a.pix 16 8\n");
}

}  // namespace
