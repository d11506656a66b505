/*
 * Turns a host command line into checked HostOptions and builds the session those options
 * describe. AddSessionOptions binds the options to a CLI11 app, and ParseArguments fills them.
 * CompleteSessionOptions then parses the middleware address, reads the password file and checks
 * the password's GBK length, in that order. HostSession either connects to the named middleware or
 * starts an embedded back office on a data folder, the demo folder by default. It fills one
 * THostContext whose pointers lead to objects the session owns, and ContextFor hands out that same
 * record with the menu id set.
 */
#include "host/host_setup.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "backoffice/back_office.h"
#include "common/error.h"
#include "common/text.h"
#include "context/host_login.h"
#include "platform/tcp_comm_client.h"

namespace vesk::host {

Endpoint ParseEndpoint(const std::string& text) {
    // The last colon splits host from port, so "db:1:8000" gives host "db:1" and port 8000.
    const auto colon = text.rfind(':');
    const auto bad = [&] { return Error(Gbk("中间件地址应为 HOST:PORT：" + text)); };
    // Rejects text with no colon, an empty host as in ":80" and an empty port as in "db:".
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
        throw bad();
    }
    const std::string portText = text.substr(colon + 1);
    // Only digits and at most five of them, so signs, spaces or "80x" are refused and strtol
    // cannot overflow; the range check below then catches 0 and 65536 to 99999.
    if (portText.find_first_not_of("0123456789") != std::string::npos || portText.size() > 5) {
        throw bad();
    }
    const long port = std::strtol(portText.c_str(), nullptr, 10);
    if (port < 1 || port > 65535) {
        throw bad();
    }
    return {text.substr(0, colon), static_cast<std::uint16_t>(port)};
}

namespace {

// The first line, without its line end: an editor's or echo's newline is not part of it.
std::string ReadPasswordFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string password;
    // An empty file fails getline and throws, while a file whose first line is empty yields an
    // empty password.
    if (!in || !std::getline(in, password)) {
        throw Error("柜员密码文件["_gbk + Gbk(file.string()) + "]无法读取"_gbk);
    }
    // Drops the CR a CRLF file leaves behind, so "secret\r\n" gives "secret".
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    return password;
}

}  // namespace

void AddSessionOptions(CLI::App& app, HostOptions& options, std::string& middleware,
                       const std::string& dataOption) {
    // The option is kept so that the data option excludes it: giving both is a parse error.
    auto* running = app.add_option("--middleware", middleware, "a running back office, HOST:PORT");
    app.add_option(dataOption, options.dataFolder,
                   "data folder of the back office run inside this program (default: the demo "
                   "folder, created and seeded on first use)")
        ->excludes(running);
    app.add_option("--home", options.home, "folder that stands for the program folder (INI files)");
    app.add_option("--operator", options.operatorCode, "operator code");
    app.add_option("--password", options.password,
                   "operator password (seen by every local user: prefer --password-file or "
                   "VESK_PASSWORD)")
        ->envname("VESK_PASSWORD");
    // It wins because CompleteSessionOptions overwrites the password after parsing.
    app.add_option("--password-file", options.passwordFile,
                   "file whose first line is the operator password (mode 0600); wins over "
                   "--password and VESK_PASSWORD");
    app.add_option("--station", options.stationNo, "station number");
    app.add_option("--branch", options.branchNo, "branch number");
    app.add_option("--routing", options.routingNo, "routing number of middleware requests");
    app.add_option("--interface-version", options.interfaceVersion, "interface version");
}

HostOptions CompleteSessionOptions(HostOptions options, const std::string& middleware) {
    // An empty string leaves middleware unset, which makes the session start an embedded back
    // office.
    if (!middleware.empty()) {
        options.middleware = ParseEndpoint(middleware);
    }
    if (!options.passwordFile.empty()) {
        options.password = ReadPasswordFile(options.passwordFile);
    }
    // Measured in GBK bytes as the context holds it, where a CJK character takes 2 bytes rather
    // than UTF-8's 3; ">=" keeps at least one zero byte after the password.
    if (Gbk(options.password).size() >= sizeof(THostContext::operatorPassword)) {
        throw Error("柜员密码超过10个字节"_gbk);
    }
    return options;
}

HostCommandLine::HostCommandLine()
    : app_("vesk-host - stand-in for the back office's main program") {
    app_.name("vesk-host");
    AddSessionOptions(app_, options_, middleware_, "--data");
    app_.add_option("--module", options_.modulePath, "the module library to load");
}

void ParseArguments(CLI::App& app, const std::vector<std::string>& args) {
    // CLI11 takes the arguments without the program name, last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    if (!reversed.empty()) {
        reversed.pop_back();
    }
    app.parse(reversed);
}

HostOptions HostCommandLine::Parse(const std::vector<std::string>& args) {
    ParseArguments(app_, args);
    return CompleteSessionOptions(options_, middleware_);
}

std::filesystem::path DefaultDemoFolder() {
    // XDG_DATA_HOME is used only when it is set and non-empty; with no HOME either, the folder
    // falls under the current directory.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        return std::filesystem::path(data) / "vesk" / "demo";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / "vesk" / "demo";
}

void FillHostContext(THostContext& context, const HostOptions& options, HostCaches& caches,
                     TSystemInfo& systemInfo, TOperator& operatorObject, TCommClient& client) {
    // Checked again here because this function takes options directly, not only through
    // CompleteSessionOptions.
    const std::string password = Gbk(options.password);
    if (password.size() >= sizeof context.operatorPassword) {
        throw Error("柜员密码超过10个字节"_gbk);
    }
    context.branchNo = options.branchNo;
    context.operatorCode = options.operatorCode;
    // Zeroing the whole buffer first leaves the password NUL-terminated and clears any bytes from
    // an earlier fill.
    std::memset(context.operatorPassword, 0, sizeof context.operatorPassword);
    std::memcpy(context.operatorPassword, password.data(), password.size());
    context.routingNo = options.routingNo;
    // The context keeps raw pointers, so client, operator, caches and system information must
    // outlive it, as HostSession's members do.
    context.commClient = &client;
    context.stationNo = options.stationNo;
    context.projectListValue = options.operatorCode;
    context.interfaceVersion = options.interfaceVersion;
    context.operatorObject = &operatorObject;
    context.dictionary = &caches.dictionary;
    context.exchanges = &caches.exchanges;
    context.stockCodes = &caches.stockCodes;
    context.stockTypes = &caches.stockTypes;
    context.entrustDirections = &caches.entrustDirections;
    context.departments = &caches.departments;
    context.systemInfo = &systemInfo;
}

HostSession::HostSession(const HostOptions& options)
    : operator_(std::make_unique<TOperator>(options.operatorCode)) {
    // With a named middleware no back office is started and backOffice_ stays null.
    if (options.middleware) {
        client_ =
            std::make_unique<TcpCommClient>(options.middleware->host, options.middleware->port);
        description_ = options.middleware->host + ":" + std::to_string(options.middleware->port);
    } else {
        const bool demo = options.dataFolder.empty();
        const auto folder = demo ? DefaultDemoFolder() : options.dataFolder;
        // Tested before the back office is built, so demo rows are seeded only into a folder with
        // no data yet.
        const bool fresh = !backoffice::HasBackOfficeData(folder);
        backoffice::BackOfficeOptions boOptions;
        boOptions.dataFolder = folder;
        // Creating missing tables keeps every row, so a folder made by an older build gains the
        // tables of newer functions instead of refusing them.
        boOptions.init = true;
        boOptions.seedDemo = fresh;
        // The demo is opened on any day; like the back office's nightly run, make today the
        // business date so that the module counts the system as initialised. A folder the user
        // named keeps its dates.
        boOptions.initialiseToday = demo;
        backOffice_ = std::make_unique<backoffice::EmbeddedBackOffice>(boOptions);
        // The embedded server is reached over TCP like a remote one, so the module sees no
        // difference.
        client_ = std::make_unique<TcpCommClient>(backOffice_->Host(), backOffice_->Port());
        description_ = folder.string();
    }
    // Runs last, since it needs both the operator made in the initialiser list and the client made
    // above.
    FillHostContext(context_, options, caches_, systemInfo_, *operator_, *client_);
}

HostSession::~HostSession() {
    // The explicit resets fix this order whatever the members' declaration order.
    client_.reset();  // close the connection before the embedded server stops
    backOffice_.reset();
}

std::size_t HostSession::LoadLoginData() {
    // Fills the same stock-code cache the context points to and returns the count
    // LoadAllStockCodes gives.
    return LoadAllStockCodes(*client_, caches_.stockCodes);
}

THostContext& HostSession::ContextFor(std::uint16_t menuId) {
    // Every call returns the one context record, so a later call changes the menu id seen by
    // earlier holders.
    context_.menuId = menuId;
    return context_;
}

}  // namespace vesk::host
