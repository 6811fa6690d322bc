#include "studio_server.hpp"

#include <atomic>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console.hpp"
#include "failure.hpp"
#include "listening_socket.hpp"
#include "stop_signals.hpp"
#include "studio_access.hpp"
#include "studio_connection.hpp"
#include "studio_framing.hpp"
#include "studio_listener.hpp"
#include "studio_names.hpp"
#include "studio_refusal.hpp"
#include "studio_request.hpp"
#include "studio_session.hpp"
#include "studio_uploads.hpp"

namespace tolvane::tool {
namespace {

// With a charset; answers are not compressed: on the loopback nothing is gained by it.
constexpr std::string_view JSON_TYPE = "application/json; charset=utf-8";
constexpr std::string_view TEXT_TYPE = "text/plain; charset=utf-8";
constexpr std::string_view BYTES_TYPE = "application/octet-stream";

std::string_view content_type(std::string_view name) {
    if (name.ends_with(".html")) return "text/html; charset=utf-8";
    if (name.ends_with(".css")) return "text/css; charset=utf-8";
    return "text/javascript; charset=utf-8";
}

// An answer with what every answer of the studio carries: it is not cached, sniffed or framed,
// and leaks no address.
StudioResponse studio_answer(int status, std::string_view type, std::string body) {
    return {status,
            std::string(type),
            std::move(body),
            {{"Cache-Control", "no-store"},
             {"Referrer-Policy", "no-referrer"},
             {"X-Content-Type-Options", "nosniff"},
             {"Content-Security-Policy", "default-src 'self'; img-src 'self' blob: data:; frame-ancestors 'none'"}},
            false};
}

StudioResponse refused(const Refusal& refusal) { return studio_answer(refusal.status, TEXT_TYPE, refusal.message); }

// A route's answer to a request.
using Handler = std::function<StudioResponse(const StudioRequest&)>;

// A handler that answers with `type` and what `produce(request)` returns, or the refusal it throws.
template <class Produce>
Handler answer(std::string_view type, Produce produce) {
    return [type, produce](const StudioRequest& request) {
        try {
            return studio_answer(200, type, produce(request));
        } catch (const Refusal& refusal) {
            return refused(refusal);
        } catch (const std::bad_alloc&) {
            return studio_answer(500, TEXT_TYPE, std::string("error: ") + OUT_OF_MEMORY);
        }
    };
}

// What a request to the method and path is answered with (a GET route answers HEAD as well).
struct Route {
    std::string_view method;
    std::string_view path;
    Handler handle;
};

// The checks every request passes, in order, and then its route's answer.
StudioResponse respond(const StudioRequest& request, const std::vector<Route>& routes, const StudioSession& session,
                       std::uint16_t port) {
    if (!is_own_host(request.get_header_value("Host"), port)) {
        return refused({421, "This server answers only to 127.0.0.1:" + std::to_string(port) + " and localhost:" +
                                 std::to_string(port)});
    }
    if (const auto refusal = framing_refusal(request)) {
        StudioResponse response = refused(*refusal);
        if (refusal->status == 405) response.headers.emplace_back("Allow", STUDIO_METHODS);
        // What follows on the connection cannot be told from this request's body.
        response.close = true;
        return response;
    }
    const std::string given = request.has_param("token") ? request.get_param_value("token")
                                                           : request.get_header_value("X-Studio-Token");
    if (!same_token(given, session.token())) {
        return refused({403, "The token is missing or wrong: open the address the studio printed"});
    }
    if (body_framing(request).length > STUDIO_UPLOAD_LIMIT) {
        StudioResponse response = refused({413, upload_too_large()});
        response.close = true;  // the body is not read
        return response;
    }
    const std::string_view method = request.method == "HEAD" ? std::string_view("GET") : request.method;
    for (const Route& route : routes) {
        if (route.method == method && route.path == request.path) return route.handle(request);
    }
    return refused({404, "Not found"});
}

// Answers the requests of one connection in order until it ends, stays idle, or the server stops.
void serve(StudioConnection& connection, const std::vector<Route>& routes, const StudioSession& session,
           std::uint16_t port, const std::atomic<bool>& stopping) {
    while (!stopping) {
        const Incoming incoming = connection.next_request();
        if (incoming.refusal) {
            if (connection.answer(refused(*incoming.refusal), false, false)) connection.close();
            return;
        }
        if (!incoming.request) return;
        const StudioRequest& request = *incoming.request;
        const StudioResponse response = respond(request, routes, session, port);
        const bool keep = !response.close && request.keeps_alive() && connection.finish_body(STUDIO_UPLOAD_LIMIT);
        if (!connection.answer(response, request.method == "HEAD", keep)) return;
        if (!keep) {
            connection.close();
            return;
        }
    }
}

}  // namespace

int run_studio(const StudioCommand& command) {
    // Made first, before any thread: a stop request from here on is held until the upload folder
    // is removed, whenever it comes.
    StopSignals stop_signals;
    StudioSession session(command);
    std::optional<ListeningSocket> socket;
    try {
        socket.emplace(command.port);
    } catch (const IoError& error) {
        throw Failure("Failed to listen on 127.0.0.1:" + std::to_string(command.port) + ": " + error.description(),
                      FATAL_STATUS);
    }
    const std::uint16_t port = socket->port();

    const auto page = [&](std::string_view name) {
        return answer(content_type(name), [&session, name](const StudioRequest&) { return session.page_file(name); });
    };
    const auto download = answer(BYTES_TYPE, [&](const StudioRequest& request) { return session.pix_download(request); });
    const std::vector<Route> routes = {
        {"GET", "/", page("studio.html")},
        {"GET", "/studio.css", page("studio.css")},
        {"GET", "/studio.js", page("studio.js")},
        {"GET", "/api/pictures", answer(JSON_TYPE, [&](const StudioRequest&) { return session.list_json(); })},
        {"GET", "/api/source", answer("image/png", [&](const StudioRequest& request) { return session.source_png(request); })},
        {"GET", "/api/convert", answer(BYTES_TYPE, [&](const StudioRequest& request) { return session.convert_answer(request); })},
        {"GET", "/api/pix", [&](const StudioRequest& request) {
             StudioResponse response = download(request);
             const std::string name = request.get_param_value("output");
             if (response.status == 200 && is_output_name(name) && name.find('"') == std::string::npos) {
                 response.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + name + "\"");
             }
             return response;
         }},
        {"POST", "/api/upload", answer(JSON_TYPE, [&](const StudioRequest& request) { return session.upload(request); })},
        {"POST", "/api/save", answer(JSON_TYPE, [&](const StudioRequest& request) { return session.save_json(request); })},
    };

    print_out("Studio: open http://127.0.0.1:" + std::to_string(port) + "/?token=" + session.token() +
              " (Ctrl+C ends it)");
    // A stop request, whenever it comes, ends the taking of connections; those being served end
    // after their current request.
    std::atomic<bool> stopping = false;
    std::thread waiter([&] {
        stop_signals.wait();
        stopping = true;
    });
    serve_connections(
        *socket, stopping,
        [&](SocketConnection& accepted) {
            StudioConnection connection(std::move(accepted));
            serve(connection, routes, session, port, stopping);
        },
        [](SocketConnection& accepted) {
            StudioConnection connection(std::move(accepted));
            connection.answer(refused({503, "The studio serves " + std::to_string(STUDIO_CONNECTION_THREADS) +
                                                " connections at once, " + std::to_string(STUDIO_CONNECTIONS_PER_CLIENT) +
                                                " from one address: try again"}),
                              false, false);
        });
    waiter.join();
    return 0;
}

}  // namespace tolvane::tool
