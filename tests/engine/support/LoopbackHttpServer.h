#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/** A small HTTP/1.1 server on 127.0.0.1 and a port of the system's choosing, answering each
    request with what the test's handler says and recording what arrived. One thread serves the
    connections one after another; a connection told to stay silent is held open, unanswered,
    until the server is destroyed, and one told to trickle holds the thread while it trickles. */
class LoopbackHttpServer
{
public:
    struct Request
    {
        std::string line;                  // "GET /versionchecker.php?software=3 HTTP/1.1"
        std::vector<std::string> headers;  // "Name: value", as sent

        std::string target() const;        // "/versionchecker.php?software=3"
        std::vector<std::string> headerValues (const std::string& name) const;
    };

    struct Answer
    {
        int status = 200;
        std::string body;
        std::string location;          // sent as a Location header when not empty
        long declaredLength = -1;      // Content-Length to claim instead of the body's size; the
                                       // connection then closes 200 ms after the body
        bool silent = false;           // accept, read the request and never answer
        bool trickling = false;        // answer 200 with a 1000-byte body, sent a byte every 100 ms
                                       // for trickleForMs

        static Answer text (std::string body, int status = 200)   { return { status, std::move (body), {}, -1, false, false }; }
        static Answer redirect (std::string to)                   { return { 302, {}, std::move (to), -1, false, false }; }
        static Answer cutShort (std::string body, long claimed)   { return { 200, std::move (body), {}, claimed, false, false }; }
        static Answer silence()                                   { return { 200, {}, {}, -1, true, false }; }
        static Answer trickle()                                   { return { 200, {}, {}, -1, false, true }; }
    };

    /** How long a trickling answer goes on before the server closes its connection. */
    static constexpr int trickleForMs = 8000;

    using Handler = std::function<Answer (const Request&)>;

    explicit LoopbackHttpServer (Handler handler);
    ~LoopbackHttpServer();

    /** "http://127.0.0.1:<port>/" followed by prefix. */
    std::string base (const std::string& prefix = {}) const;

    std::vector<Request> requests() const;

    /** Waits, at most timeoutMs, until count requests have arrived. */
    bool waitForRequests (size_t count, int timeoutMs) const;

    /** A loopback port on which nothing listens: connections to it are refused. */
    static int refusedPort();

private:
    void serve();
    bool readRequest (int connection, Request& request);
    void answer (int connection, const Answer& reply);
    void trickle (int connection);

    Handler handler;
    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::vector<int> heldConnections;
    mutable std::mutex recordLock;
    std::vector<Request> recorded;
    std::thread thread;
};
