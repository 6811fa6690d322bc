// The studio's server sockets, the same on every system: a port that is one socket's alone, waits
// that end at their deadlines, the peer's address, and the end of a stream each way.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <optional>
#include <string_view>
#include <utility>

#include "failure.hpp"
#include "listening_socket.hpp"
#include "running_program.hpp"

namespace tolvane {
namespace {

using namespace std::chrono_literals;

Deadline in(std::chrono::milliseconds wait) { return std::chrono::steady_clock::now() + wait; }

TEST(ListeningSocket, ConnectionsWaitOnlyUntilTheirDeadlines) {
    ListeningSocket socket(0);
    ASSERT_NE(socket.port(), 0);
    EXPECT_THROW(ListeningSocket second(socket.port()), IoError);
    EXPECT_FALSE(socket.accept(50ms)) << "no one has connected";

    std::optional<testing::LoopbackConnection> client(std::in_place, socket.port());
    ASSERT_TRUE(client->connected());
    std::optional<SocketConnection> connection = socket.accept(5000ms);
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->peer(), "127.0.0.1");
    std::array<char, 16> buffer{};
    EXPECT_EQ(connection->receive(buffer, in(50ms)), std::nullopt) << "nothing has been sent";
    ASSERT_TRUE(client->send("abc"));
    ASSERT_EQ(connection->receive(buffer, in(5000ms)), 3u);
    EXPECT_EQ(std::string_view(buffer.data(), 3), "abc");
    EXPECT_TRUE(connection->send("de", in(5000ms)));
    connection->end_sending();
    EXPECT_EQ(client->receive_until_closed(5000ms), "de");
    client.reset();
    EXPECT_EQ(connection->receive(buffer, in(5000ms)), 0u) << "the client has closed the connection";
}

}  // namespace
}  // namespace tolvane
