#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <ostream>

std::string shellArgument(const std::string& text) {
    const bool printable = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7f;
    });
    if (!printable) {
        return shownArgument(text);
    }
    std::string result = "'";
    for (const char c : text) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

namespace {

bool looksLikeOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-' && (arg[1] < '0' || arg[1] > '9');
}

// The option name at the start of one of CLI11's messages ("--threads: ...").
std::string optionIn(const std::string& message) {
    return message.substr(0, message.find(':'));
}

// How often `name` is given in args, as "--name value" or "--name=value", before any "--".
std::size_t timesGiven(const std::string& name, const std::vector<std::string>& args) {
    std::size_t times = 0;
    for (const std::string& arg : args) {
        if (arg == "--") {
            break;
        }
        if (arg == name || arg.rfind(name + "=", 0) == 0) {
            ++times;
        }
    }
    return times;
}

}  // namespace

std::optional<std::string> parseArguments(CLI::App& app, const std::vector<std::string>& args) {
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // as CLI11 takes them
    try {
        app.parse(reversed);
        return std::nullopt;
    } catch (const CLI::ExtrasError&) {
        const std::vector<std::string> extras = app.remaining();
        const std::string extra = extras.empty() ? std::string() : extras.front();
        return (looksLikeOption(extra) ? "unknown option " : "unexpected argument ") +
               shownArgument(extra);
    } catch (const CLI::ArgumentMismatch& e) {
        // CLI11 says the same of a repeated option as of one without its value.
        const std::string name = optionIn(e.what());
        if (timesGiven(name, args) > 1) {
            return "option " + shownArgument(name) + " may be given once, not " +
                   std::to_string(timesGiven(name, args)) + " times";
        }
        return "option " + shownArgument(name) + " needs a value";
    } catch (const CLI::ConversionError& e) {
        // A flag given a value it cannot take, such as --json=maybe.
        const std::string message = e.what();
        const auto equals = message.find(" = ");
        const auto name = message.find("--");
        if (equals != std::string::npos && name != std::string::npos && name < equals) {
            return "option " + shownArgument(message.substr(name, equals - name)) +
                   " takes no value, not " + shownArgument(message.substr(equals + 3));
        }
        return shownArgument(message);
    } catch (const CLI::ParseError& e) {
        return "bad usage: " + shownArgument(e.what());
    }
}

int flushedOutput(std::ostream& out, std::ostream& err, const std::string& program) {
    if (out.flush()) {
        return 0;
    }
    err << program << ": cannot write to standard output\n";
    return 1;
}
