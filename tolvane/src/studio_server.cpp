#include "studio_server.hpp"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "console.hpp"
#include "failure.hpp"
#include "listening_socket.hpp"
#include "stop_signals.hpp"
#include "studio_access.hpp"
#include "studio_framing.hpp"
#include "studio_names.hpp"
#include "studio_refusal.hpp"
#include "studio_session.hpp"
#include "studio_uploads.hpp"

namespace tolvane::tool {
namespace {

// With a charset, which the HTTP library does not compress: brotli at its highest quality takes
// seconds over a conversion's answer, and on the loopback nothing is gained by it.
constexpr std::string_view JSON_TYPE = "application/json; charset=utf-8";

std::string_view content_type(std::string_view name) {
    if (name.ends_with(".html")) return "text/html; charset=utf-8";
    if (name.ends_with(".css")) return "text/css; charset=utf-8";
    return "text/javascript; charset=utf-8";
}

template <class Produce>
void answer(httplib::Response& response, std::string_view type, Produce&& produce) {
    try {
        response.set_content(produce(), std::string(type));
        response.status = 200;
    } catch (const Refusal& refusal) {
        response.status = refusal.status;
        response.set_content(refusal.message, "text/plain; charset=utf-8");
    } catch (const std::bad_alloc&) {
        response.status = 500;
        response.set_content(std::string("error: ") + OUT_OF_MEMORY, "text/plain; charset=utf-8");
    }
}

}  // namespace

int run_studio(const StudioCommand& command) {
    // Made first, before any thread: a stop request from here on is held until the upload folder
    // is removed, whenever it comes.
    StopSignals stop_signals;
    StudioSession session(command);
    httplib::Server server;
    server.set_payload_max_length(STUDIO_UPLOAD_LIMIT);
    // The port is this server's alone: a second studio on it fails instead of sharing it.
    server.set_socket_options([](socket_t socket) {
        make_listening_socket_exclusive(static_cast<SocketNumber>(socket));
    });
    // A thread for each of many connections, and a short wait for each part of a request, so
    // that a few slow or idle clients cannot hold every thread.
    server.new_task_queue = [] { return new httplib::ThreadPool(STUDIO_CONNECTION_THREADS); };
    server.set_read_timeout(2, 0);
    server.set_keep_alive_timeout(2);
    std::uint16_t port = command.port;

    const auto upload = [&](const httplib::Request& request, httplib::Response& response,
                            const httplib::ContentReader& reader) {
        answer(response, JSON_TYPE, [&] { return session.upload(request, reader); });
    };
    const auto save = [&](const httplib::Request& request, httplib::Response& response) {
        answer(response, JSON_TYPE, [&] { return session.save_json(request); });
    };
    server.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        response.set_header("Referrer-Policy", "no-referrer");
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Content-Security-Policy",
                            "default-src 'self'; img-src 'self' blob: data:; frame-ancestors 'none'");
        if (!is_own_host(request.get_header_value("Host"), port)) {
            response.status = 421;
            response.set_content("This server answers only to 127.0.0.1:" + std::to_string(port) +
                                     " and localhost:" + std::to_string(port),
                                 "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (const auto refusal = framing_refusal(request)) {
            response.status = refusal->status;
            response.set_content(refusal->message, "text/plain; charset=utf-8");
            if (refusal->status == 405) response.set_header("Allow", STUDIO_METHODS);
            // What follows on the connection cannot be told from this request's body.
            response.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        const std::string given = request.has_param("token") ? request.get_param_value("token")
                                                               : request.get_header_value("X-Studio-Token");
        if (!same_token(given, session.token())) {
            response.status = 403;
            response.set_content("The token is missing or wrong: open the address the studio printed",
                                 "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }
        // The HTTP library would wait for the body of a POST without a stated length until the
        // connection ends; such a body is empty.
        if (request.method == "POST" && states_no_body_length(request)) {
            if (request.path == "/api/upload") {
                upload(request, response, httplib::ContentReader([](const httplib::ContentReceiver&) { return true; },
                                                                 [](const httplib::MultipartContentHeader&,
                                                                    const httplib::ContentReceiver&) { return true; }));
            } else if (request.path == "/api/save") {
                save(request, response);
            } else {
                response.status = 404;
            }
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return;
        std::string message;
        switch (response.status) {
            case 400: message = "The request is malformed"; break;
            case 404: message = "Not found"; break;
            case 413: message = upload_too_large(); break;
            case 414: message = "The request's address is too long"; break;
            case 431: message = "The request's headers are too long"; break;
            default: message = "The request failed with status " + std::to_string(response.status); break;
        }
        response.set_content(message, "text/plain; charset=utf-8");
    });

    server.Get("/", [&](const httplib::Request&, httplib::Response& response) {
        answer(response, content_type("studio.html"), [&] { return session.page_file("studio.html"); });
    });
    for (const std::string name : {"studio.css", "studio.js"}) {
        server.Get("/" + name, [&session, name](const httplib::Request&, httplib::Response& response) {
            answer(response, content_type(name), [&] { return session.page_file(name); });
        });
    }
    server.Get("/api/pictures", [&](const httplib::Request&, httplib::Response& response) {
        answer(response, JSON_TYPE, [&] { return session.list_json(); });
    });
    server.Get("/api/source", [&](const httplib::Request& request, httplib::Response& response) {
        answer(response, "image/png", [&] { return session.source_png(request); });
    });
    server.Get("/api/convert", [&](const httplib::Request& request, httplib::Response& response) {
        answer(response, "application/octet-stream", [&] { return session.convert_answer(request); });
    });
    server.Get("/api/pix", [&](const httplib::Request& request, httplib::Response& response) {
        answer(response, "application/octet-stream", [&] { return session.pix_download(request); });
        const std::string name = request.get_param_value("output");
        if (response.status == 200 && is_output_name(name) && name.find('"') == std::string::npos) {
            response.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
        }
    });
    server.Post("/api/upload", upload);
    server.Post("/api/save", save);

    bool bound = false;
    if (port == 0) {
        const int any = server.bind_to_any_port("127.0.0.1");
        bound = any > 0;
        port = static_cast<std::uint16_t>(any > 0 ? any : 0);
    } else {
        bound = server.bind_to_port("127.0.0.1", port);
    }
    if (!bound) {
        throw Failure("Failed to listen on 127.0.0.1:" + std::to_string(command.port) + ": " + last_socket_error(),
                      FATAL_STATUS);
    }
    // A stop request stops the server; one that comes before it listens is repeated until it has
    // stopped.
    std::atomic<bool> listening_ended = false;
    std::thread waiter([&] {
        if (!stop_signals.wait()) return;
        while (!listening_ended) {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    print_out("Studio: open http://127.0.0.1:" + std::to_string(port) + "/?token=" + session.token() +
              " (Ctrl+C ends it)");
    server.listen_after_bind();
    listening_ended = true;
    stop_signals.wake();
    waiter.join();
    return 0;
}

}  // namespace tolvane::tool
