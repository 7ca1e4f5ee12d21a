#pragma once

#include "ClientSession.h"

#include <list>
#include <string>

namespace devhost
{

/** Listens on the device host's socket and gives every connection of this user a session. The
    socket lives in a folder only its owner may enter; connections of other users are refused. */
class Server
{
public:
    Server (DeviceHost& host, std::string socketPath);
    ~Server();

    Server (const Server&) = delete;
    Server& operator= (const Server&) = delete;

    /** Serves until the stop descriptor becomes readable. */
    void serve (int stopDescriptor);

private:
    void accept();

    DeviceHost& host;
    const std::string socketPath;
    devlink::FileDescriptor listening;
    std::list<std::unique_ptr<ClientSession>> sessions;
};

} // namespace devhost
