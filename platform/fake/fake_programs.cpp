// Console, environment and programs on the fake machine: what the programs write, the
// scripted command interpreter, program entry and exit.
#include "platform/fake/fake_machine.h"

namespace fake {

void console_write(HandleKind kind, const uint8_t* bytes, uint16_t count) {
    if (kind == HandleKind::console_error) {
        machine.errors.append(reinterpret_cast<const char*>(bytes), count);
    } else if (machine.sink != nullptr) {
        machine.sink(bytes, count);
    } else {
        machine.console.append(reinterpret_cast<const char*>(bytes), count);
    }
}

const std::string& char_out_bytes() {
    return machine.char_out;
}

const std::string& console_output() {
    return machine.console;
}

const std::string& error_output() {
    return machine.errors;
}

platform::ConsoleSink console_sink() {
    return machine.sink;
}

bool capture_interrupts_taken() { return machine.capture_interrupts; }

const std::string& file_removed_if_stopped() { return machine.removed_if_stopped; }

bool critical_errors_failed() {
    return machine.critical_errors_fail;
}

void on_command(CommandHandler handler) {
    machine.command_handler = std::move(handler);
}

const std::vector<std::string>& commands_run() {
    return machine.commands;
}

void set_env(const std::string& name, const std::string& value) {
    machine.environment[name] = value;
}

void unset_env(const std::string& name) {
    machine.environment.erase(name);
}

void set_program_file(const std::string& dos_path) { machine.program_file = dos_path; }

const std::string& halt_report() { return machine.halt_report; }
const std::string& missing_input_report() { return machine.missing_input; }

int run_program(int (*entry)(int, char**), const std::vector<std::string>& args) {
    std::vector<std::string> storage(args);
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    argv.push_back(nullptr);
    try {
        return entry(static_cast<int>(storage.size()), argv.data());
    } catch (const ProgramExit& exit) {
        return exit.code;
    }
}

}  // namespace fake

namespace platform {

void report_halt(const char* text) { fake::machine.halt_report = text; }
void report_input_missing(const char* name) { fake::machine.missing_input = name; }

using fake::Service;
using namespace fake;  // the machine's internals

void char_out(uint8_t character) {
    machine.char_out += static_cast<char>(character);
}

bool env_get(const char* name, char* out, uint16_t capacity) {
    auto found = machine.environment.find(name);
    if (found == machine.environment.end()) return false;
    if (capacity == 0) return true;
    size_t n = std::min<size_t>(found->second.size(), capacity - 1u);
    std::memcpy(out, found->second.data(), n);
    out[n] = '\0';
    return true;
}

Result run_command_interpreter(const char* command) {
    if (uint16_t e = injected_error(Service::run_command_interpreter)) return failed(e);
    machine.commands.push_back(command);
    if (!machine.command_handler) return failed(ERROR_FILE_NOT_FOUND);
    std::array<bool, HANDLE_COUNT> open_before;
    for (int i = 0; i < HANDLE_COUNT; ++i) open_before[i] = machine.handles[i].kind != HandleKind::unused;
    int code = 0;
    try {
        code = machine.command_handler(command);
    } catch (const ProgramExit& exit) {
        code = exit.code;
    }
    for (int i = 0; i < HANDLE_COUNT; ++i)  // DOS closes what the child left open
        if (!open_before[i]) machine.handles[i] = Handle{};
    return done(static_cast<uint16_t>(code & 0xFF));
}

void set_child_console_sink(ConsoleSink sink) {
    machine.sink = sink;
}

void capture_interrupts_take() { machine.capture_interrupts = true; }

void capture_interrupts_give_back() { machine.capture_interrupts = false; }

void remove_if_stopped(const char* path) { machine.removed_if_stopped = path ? path : ""; }

void fail_critical_errors() {
    machine.critical_errors_fail = true;
}

[[noreturn]] void program_exit(uint8_t code) { throw ProgramExit{code}; }

}  // namespace platform
