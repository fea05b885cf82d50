// Taking the installer's three interrupts (the handlers are in capture_hooks.S). Giving
// them back is done there too, since the handlers themselves do it when the installer
// ends by another way than its ordinary one.
#include "platform/dos/dos_interrupts.h"
#include "platform/platform.h"

extern "C" {
// capture_hooks.S: the handlers, and the vectors they replaced, kept beside their code.
void dos_service_hook();
void critical_error_hook();
void break_hook();
extern platform::dos::FarAddress saved_dos_vector;
extern platform::dos::FarAddress saved_critical_vector;
extern platform::dos::FarAddress saved_break_vector;
extern uint16_t capture_installer_fs;
extern uint8_t capture_hooks_installed;
void capture_vectors_give_back();  // also called by the handlers themselves
}

namespace {

constexpr uint8_t DOS_SERVICE_INTERRUPT = 0x21;
constexpr uint8_t BREAK_INTERRUPT = 0x23;
constexpr uint8_t CRITICAL_ERROR_INTERRUPT = 0x24;

void take(uint8_t number, platform::dos::FarAddress* saved, void (*handler)()) {
    *saved = platform::dos::get_interrupt_vector(number);
    platform::dos::set_interrupt_vector(number, platform::dos::code_address(handler));
}

}  // namespace

// A second call while the hooks are in place keeps the vectors found by the first.
void platform::capture_interrupts_take() {
    using namespace platform::dos;
    disable_interrupts();
    if (capture_hooks_installed == 0) {
        // The handler draws with the installer's FS as well as its DS, ES and SS.
        asm volatile("movw %%fs, %0" : "=r"(capture_installer_fs));
        take(DOS_SERVICE_INTERRUPT, &saved_dos_vector, dos_service_hook);
        take(CRITICAL_ERROR_INTERRUPT, &saved_critical_vector, critical_error_hook);
        take(BREAK_INTERRUPT, &saved_break_vector, break_hook);
        capture_hooks_installed = 1;
    }
    enable_interrupts();
}

void platform::capture_interrupts_give_back() { capture_vectors_give_back(); }
