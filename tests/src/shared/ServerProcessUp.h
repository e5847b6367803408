#pragma once

// The stand-alone server program as a child process on loopback, logged in
// with an operator's password, serving a folder the test owns. Kept apart
// from the internal server's support, whose helpers share its names.

#include "server/boss/network/ServerProcessSupport.h"

#include "shared/ServerConfiguration.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sessiontest {

struct ServerProcessUp {
    // root also keeps the password file.
    explicit ServerProcessUp(const std::filesystem::path& root)
        : server(arguments(root))
        , port(server.port())
        , user(port != 0 ? server.user() : std::string())
    {
    }

    ServerConfiguration configuration() const { return loginConfiguration(port, user, password); }

    // The server over loopback, logged in as its operator.
    static ServerConfiguration loginConfiguration(
        std::uint16_t port, const std::string& user, const std::string& password)
    {
        ServerConfiguration configuration;
        configuration.server = QStringLiteral("127.0.0.1");
        configuration.socketPort = port;
        configuration.authenticationType = 1;
        configuration.user = QString::fromStdString(user);
        configuration.password = QString::fromStdString(password);
        return configuration;
    }

    static std::vector<std::string> arguments(const std::filesystem::path& root)
    {
        const std::filesystem::path passwordFile = root / "password";
        std::ofstream(passwordFile) << password << "\n";
        return { "--ports", "0", "--workers", "2", "--password-file", passwordFile.string(), "--root", root.string() };
    }

    static constexpr const char* password = "a long operator secret";
    servertest::ServerProcess server;
    std::uint16_t port;
    std::string user;
};

} // namespace sessiontest
