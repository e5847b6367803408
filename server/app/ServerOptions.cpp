#include "ServerOptions.h"

#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <limits>

namespace OrvaneServer {

namespace {

template <typename Number> bool parseNumber(const std::string& text, Number& value)
{
    const char* end = text.data() + text.size();
    const auto [at, failure] = std::from_chars(text.data(), end, value);
    return failure == std::errc() && at == end && !text.empty();
}

bool parsePorts(const std::string& text, std::uint16_t& first, std::uint16_t& last)
{
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) {
        if (!parseNumber(text, first))
            return false;
        last = first;
        return true;
    }
    return parseNumber(text.substr(0, dash), first) && parseNumber(text.substr(dash + 1), last) && first <= last;
}

} // namespace

std::optional<Options> parseOptions(const std::vector<std::string>& arguments, std::string& error)
{
    Options options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& name = arguments[i];
        // Both "--name value" and "--name=value".
        std::string value;
        bool haveValue = false;
        std::string key = name;
        if (const std::size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            key = name.substr(0, equals);
            value = name.substr(equals + 1);
            haveValue = true;
        }
        const auto takeValue = [&]() -> bool {
            if (haveValue)
                return true;
            if (i + 1 >= arguments.size()) {
                error = "The option " + key + " needs a value.";
                return false;
            }
            value = arguments[++i];
            return true;
        };

        if (key == "--help" || key == "-h") {
            options.help = true;
        } else if (key == "--version") {
            options.version = true;
        } else if (key == "--workers") {
            if (!takeValue())
                return std::nullopt;
            if (!parseNumber(value, options.workers) || options.workers == 0 || options.workers > 4096) {
                error = "--workers needs a number from 1 to 4096, not \"" + value + "\".";
                return std::nullopt;
            }
        } else if (key == "--ports") {
            if (!takeValue())
                return std::nullopt;
            if (!parsePorts(value, options.firstPort, options.lastPort)) {
                error = "--ports needs a port or a range FIRST-LAST of ports (0 to 65535), not \"" + value + "\".";
                return std::nullopt;
            }
        } else if (key == "--bind") {
            if (!takeValue())
                return std::nullopt;
            if (value.empty()) {
                error = "--bind needs an address.";
                return std::nullopt;
            }
            // "*": every address of both families.
            options.bindAddress = value == "*" ? std::string() : value;
        } else if (key == "--auth") {
            if (!takeValue())
                return std::nullopt;
            if (value != "password" && value != "none") {
                error = "--auth is either \"password\" or \"none\", not \"" + value + "\".";
                return std::nullopt;
            }
            options.passwordAuth = value == "password";
        } else if (key == "--password-file") {
            if (!takeValue())
                return std::nullopt;
            options.passwordFile = value;
        } else if (key == "--root") {
            if (!takeValue())
                return std::nullopt;
            if (value.empty()) {
                error = "--root needs a directory.";
                return std::nullopt;
            }
            options.roots.push_back(value);
        } else {
            error = "Unknown option \"" + name + "\".";
            return std::nullopt;
        }
    }
    if (!options.passwordFile.empty() && !options.passwordAuth) {
        error = "--password-file needs --auth password.";
        return std::nullopt;
    }
    return options;
}

std::string usageText()
{
    return "Usage: OrvaneServer [options]\n"
           "Runs the analysis server (a boss and its workers) for viewers that connect over TCP.\n"
           "\n"
           "  --workers N            number of workers (default: the number of cores)\n"
           "  --ports FIRST-LAST     listen on the first free port of the range (default 30000-30010);\n"
           "                         0 lets the system pick a free port\n"
           "  --bind ADDRESS         address to listen on (default 127.0.0.1; * for every address)\n"
           "  --auth password|none   log clients in with a password (default) or not at all;\n"
           "                         without a password only loopback addresses are allowed\n"
           "  --password-file FILE   read the password from the first line of FILE instead of\n"
           "                         making a random one\n"
           "  --root DIR             let clients reach and open as traces the files below DIR\n"
           "                         (repeatable; default: the working directory)\n"
           "  --help                 show this text\n"
           "  --version              show the version\n"
           "\n"
           "Traffic after login is plain TCP: on untrusted networks connect through an ssh tunnel.\n";
}

std::optional<std::string> readPasswordFile(const std::string& path, std::string& error, std::string& warning)
{
    std::ifstream file(path);
    if (!file) {
        error = "Cannot read the password file \"" + path + "\".";
        return std::nullopt;
    }
    std::string password;
    std::getline(file, password);
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    if (password.empty()) {
        error = "The password file \"" + path + "\" holds no password on its first line.";
        return std::nullopt;
    }
    struct stat info { };
    if (::stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        warning = "The password file \"" + path + "\" may be read by other users; consider chmod 600.";
    return password;
}

} // namespace OrvaneServer
