/*
 * Runs a one-thread HTTP server for tests on a loopback port. The constructor binds and listens,
 * then starts serve(), which accepts a connection, reads the request head, records it and asks the
 * handler for the reply. That reply is sent whole, trickled, or withheld with the connection kept
 * open. The record is shared with the test's threads under recordLock, while the held connections
 * belong to the server thread until the destructor has joined it.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace
{
    // Waits on a socket are cut into these steps, so the thread looks at stopping about every 20
    // ms even when nothing arrives.
    constexpr int pollStepMs = 20;

    sockaddr_in loopback (int port)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        // Port 0 makes bind() pick a free port, which boundPort() then reads back.
        address.sin_port = htons ((std::uint16_t) port);
        return address;
    }

    int boundPort (int socket)
    {
        sockaddr_in address {};
        socklen_t size = sizeof (address);
        ::getsockname (socket, reinterpret_cast<sockaddr*> (&address), &size);
        return ntohs (address.sin_port);
    }

    std::string reason (int status)
    {
        switch (status)
        {
            case 200: return "OK";
            case 302: return "Found";
            case 404: return "Not Found";
            case 500: return "Internal Server Error";
            default:  return "Status";
        }
    }

    std::string lower (std::string text)
    {
        // The cast matters: tolower() is undefined for a negative char.
        for (auto& c : text)
            c = (char) std::tolower ((unsigned char) c);

        return text;
    }
}

std::string LoopbackHttpServer::Request::target() const
{
    const auto first = line.find (' ');
    const auto last = line.rfind (' ');
    // A line with one space, such as "GET /a", has first equal to last and gives an empty target,
    // as does a line with none.
    return first == std::string::npos || last <= first ? std::string() : line.substr (first + 1, last - first - 1);
}

std::vector<std::string> LoopbackHttpServer::Request::headerValues (const std::string& name) const
{
    std::vector<std::string> values;

    for (const auto& header : headers)
    {
        const auto colon = header.find (':');

        // Names match whatever their case, and only the first colon splits, so "Host: a:80" gives
        // "a:80". Lines without a colon are skipped, and a repeated header gives one value per
        // line, in the order sent.
        if (colon != std::string::npos && lower (header.substr (0, colon)) == lower (name))
        {
            auto value = header.substr (colon + 1);
            value.erase (0, value.find_first_not_of (' '));
            values.push_back (value);
        }
    }

    return values;
}

LoopbackHttpServer::LoopbackHttpServer (Handler handlerToUse)
    : handler (std::move (handlerToUse))
{
    listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto address = loopback (0);

    if (listener < 0
        || ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listener, 16) != 0)
        throw std::runtime_error ("cannot listen on the loopback address");

    port = boundPort (listener);
    // Started last, because serve() uses the listener at once and a handler may need the port.
    thread = std::thread ([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The thread must be joined before any socket is closed: until then it may still poll the
    // listener or add to heldConnections, which has no lock.
    stopping = true;
    thread.join();

    for (auto connection : heldConnections)
        ::close (connection);

    ::close (listener);
}

std::string LoopbackHttpServer::base (const std::string& prefix) const
{
    return "http://127.0.0.1:" + std::to_string (port) + "/" + prefix;
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    const std::scoped_lock lock (recordLock);
    // Returns a copy made under the lock, so the caller can read it while the server thread goes
    // on recording.
    return recorded;
}

bool LoopbackHttpServer::waitForRequests (size_t count, int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    // The count is checked before the deadline, so requests that have already arrived succeed even
    // with a timeout of 0.
    while (requests().size() < count)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}

int LoopbackHttpServer::refusedPort()
{
    // Bound but never listening: the port stays ours, so nothing else can start answering on it.
    static const int port = []
    {
        // Runs once per process, so each call returns the same port; the socket is left open to
        // keep it bound.
        const auto socket = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        auto address = loopback (0);
        ::bind (socket, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        return boundPort (socket);
    }();

    return port;
}

void LoopbackHttpServer::serve()
{
    while (! stopping)
    {
        pollfd waiting { listener, POLLIN, 0 };

        if (::poll (&waiting, 1, pollStepMs) <= 0)
            continue;

        // Non-blocking, so that a recv() or send() that finds the socket unready returns instead
        // of holding the thread beyond the reach of stopping.
        const auto connection = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);

        if (connection < 0)
            continue;

        Request request;

        if (! readRequest (connection, request))
        {
            ::close (connection);
            continue;
        }

        {
            // Recorded before the handler runs, so a test can see a request whose answer is still
            // being made. The lock is released first, which lets a handler call requests() itself.
            const std::scoped_lock lock (recordLock);
            recorded.push_back (request);
        }

        const auto reply = handler (request);

        if (reply.silent)
        {
            // Skips the close below and frees the thread for the next connection; the destructor
            // closes this one.
            heldConnections.push_back (connection);
            continue;
        }

        if (reply.trickling)
            trickle (connection);
        else
            answer (connection, reply);

        ::close (connection);
    }
}

// Collects bytes until the blank line that ends the head, then splits them into the request line
// and headers. Returns false when the server stops, the head grows too long, or the client closes
// or fails first; such a request is neither recorded nor answered.
bool LoopbackHttpServer::readRequest (int connection, Request& request)
{
    std::string received;

    while (received.find ("\r\n\r\n") == std::string::npos)
    {
        if (stopping || received.size() > 65536)
            return false;

        pollfd readable { connection, POLLIN, 0 };

        if (::poll (&readable, 1, pollStepMs) <= 0)
            continue;

        char buffer[4096];
        const auto got = ::recv (connection, buffer, sizeof (buffer), 0);

        if (got <= 0)
            return false;

        received.append (buffer, (size_t) got);
    }

    // Drops the blank line and whatever followed it, so a request body is not kept.
    received.resize (received.find ("\r\n\r\n"));
    size_t start = 0;

    for (bool first = true; start <= received.size(); first = false)
    {
        auto end = received.find ("\r\n", start);

        if (end == std::string::npos)
            end = received.size();

        const auto line = received.substr (start, end - start);

        if (first)
            request.line = line;
        else
            request.headers.push_back (line);

        // Steps over the line break. For "GET / HTTP/1.1", a break and "Host: a", 23 characters in
        // all, start goes 0, 16, 25, and 25 ends the loop.
        start = end + 2;
    }

    return true;
}

void LoopbackHttpServer::answer (int connection, const Answer& reply)
{
    // A negative declaredLength means the body's real size, so 0 can be claimed too. cutShort
    // ("abc", 10) announces 10 bytes and sends 3.
    const auto length = reply.declaredLength >= 0 ? (size_t) reply.declaredLength : reply.body.size();
    auto message = "HTTP/1.1 " + std::to_string (reply.status) + " " + reason (reply.status) + "\r\n"
                 + "Content-Type: text/plain\r\n"
                 + "Content-Length: " + std::to_string (length) + "\r\n"
                 + "Connection: close\r\n";

    if (! reply.location.empty())
        message += "Location: " + reply.location + "\r\n";

    message += "\r\n" + reply.body;

    // The client may stop reading early (it wants a few hundred bytes at most): stop when it goes.
    for (size_t sent = 0; sent < message.size() && ! stopping;)
    {
        pollfd writable { connection, POLLOUT, 0 };

        if (::poll (&writable, 1, pollStepMs) <= 0)
            continue;

        // MSG_NOSIGNAL turns a departed client into an error return; a SIGPIPE would by default
        // end the test program.
        const auto done = ::send (connection, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);

        if (done <= 0)
            return;

        // send() may take only part: 600 of 1000 bytes leaves 400 for the next turn.
        sent += (size_t) done;
    }

    // A body cut short ends a while after its first part, so the client has begun to read it.
    if (reply.declaredLength >= 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (200));

    ::shutdown (connection, SHUT_WR);
}

void LoopbackHttpServer::trickle (int connection)
{
    // One byte goes with the head and at most about 80 follow in 8 seconds, so the promised 1000
    // never arrive and the client sees an unfinished body.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (trickleForMs);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1000\r\n"
                             "Connection: close\r\n\r\n2";

    // The client gone (it cancelled), the trickle ends with it.
    if (::send (connection, head.data(), head.size(), MSG_NOSIGNAL) <= 0)
        return;

    while (! stopping && std::chrono::steady_clock::now() < until)
    {
        // Also bounds how long the destructor waits for a trickle to notice stopping.
        std::this_thread::sleep_for (std::chrono::milliseconds (100));

        if (::send (connection, "2", 1, MSG_NOSIGNAL) <= 0)
            return;
    }
}
