// tolvan-wayland-offer: becomes the Wayland clipboard's source with several
// types at once, through wlr data-control, for tests that need a source
// wl-copy cannot play (it offers one type at a time), or one that never
// answers.
//
//   tolvan-wayland-offer [--stall] (--text MIME VALUE | --file MIME PATH)...
//
// It prints "ready" once the compositor has taken the selection, then
// "served <mime>" for every request it answers, or with --stall "stalled
// <mime>": it keeps the pipe open and never writes to it, as a hung
// application does. It exits when another source replaces it ("cancelled").

#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Type {
    std::string mime;
    std::string data;
};

struct Offer {
    std::vector<Type> types;
    bool stall { false };
    std::vector<int> heldPipes;
    bool cancelled { false };
    wl_seat* seat { nullptr };
    zwlr_data_control_manager_v1* manager { nullptr };
};

void writeAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t written = write(fd, data.data() + done, data.size() - done);
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}

void onSend(void* data, zwlr_data_control_source_v1*, const char* mime, int32_t fd)
{
    auto& offer = *static_cast<Offer*>(data);
    if (offer.stall) {
        offer.heldPipes.push_back(fd);
        std::printf("stalled %s\n", mime);
        std::fflush(stdout);
        return;
    }
    for (const Type& type : offer.types) {
        if (type.mime == mime) {
            writeAll(fd, type.data);
            break;
        }
    }
    close(fd);
    std::printf("served %s\n", mime);
    std::fflush(stdout);
}

void onCancelled(void* data, zwlr_data_control_source_v1*)
{
    static_cast<Offer*>(data)->cancelled = true;
}

const zwlr_data_control_source_v1_listener kSourceListener { onSend, onCancelled };

// What the device tells of other offers is of no interest: they are let go.
void onDataOffer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}
void onSelection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    if (offer)
        zwlr_data_control_offer_v1_destroy(offer);
}
void onFinished(void*, zwlr_data_control_device_v1*) {}
void onPrimarySelection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    if (offer)
        zwlr_data_control_offer_v1_destroy(offer);
}

const zwlr_data_control_device_v1_listener kDeviceListener { onDataOffer, onSelection, onFinished,
    onPrimarySelection };

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    auto& offer = *static_cast<Offer*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !offer.seat) {
        offer.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
        offer.manager = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, version < 2 ? version : 2));
    }
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener { onGlobal, onGlobalRemove };

int usage()
{
    std::fprintf(stderr, "usage: tolvan-wayland-offer [--stall] (--text MIME VALUE | --file MIME PATH)...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    Offer offer;
    for (int index = 1; index < argc; ++index) {
        const std::string option = argv[index];
        if (option == "--stall") {
            offer.stall = true;
        } else if ((option == "--text" || option == "--file") && index + 2 < argc) {
            Type type { argv[index + 1], argv[index + 2] };
            if (option == "--file") {
                std::ifstream file(argv[index + 2], std::ios::binary);
                if (!file) {
                    std::fprintf(stderr, "tolvan-wayland-offer: cannot read %s\n", argv[index + 2]);
                    return 1;
                }
                // Read by its size: GCC 12 misreads a stream iterator's
                // buffer as possibly null.
                file.seekg(0, std::ios::end);
                const std::streamoff size = file.tellg();
                file.seekg(0);
                type.data.resize(static_cast<std::size_t>(std::max<std::streamoff>(size, 0)));
                file.read(type.data.data(), static_cast<std::streamsize>(type.data.size()));
            }
            offer.types.push_back(std::move(type));
            index += 2;
        } else {
            return usage();
        }
    }
    if (offer.types.empty())
        return usage();
    // A reader that closes its end early must not end the offer.
    signal(SIGPIPE, SIG_IGN);

    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "tolvan-wayland-offer: no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &offer);
    wl_display_roundtrip(display);
    if (!offer.seat || !offer.manager) {
        std::fprintf(stderr, "tolvan-wayland-offer: the compositor offers no seat or no wlr data-control\n");
        return 1;
    }

    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(offer.manager);
    zwlr_data_control_source_v1_add_listener(source, &kSourceListener, &offer);
    for (const Type& type : offer.types)
        zwlr_data_control_source_v1_offer(source, type.mime.c_str());
    zwlr_data_control_device_v1* device = zwlr_data_control_manager_v1_get_data_device(offer.manager, offer.seat);
    zwlr_data_control_device_v1_add_listener(device, &kDeviceListener, &offer);
    zwlr_data_control_device_v1_set_selection(device, source);
    wl_display_roundtrip(display);
    if (!offer.cancelled) {
        std::printf("ready\n");
        std::fflush(stdout);
    }
    while (!offer.cancelled && wl_display_dispatch(display) != -1) {
    }
    std::printf("cancelled\n");
    std::fflush(stdout);
    for (const int fd : offer.heldPipes)
        close(fd);
    zwlr_data_control_source_v1_destroy(source);
    zwlr_data_control_device_v1_destroy(device);
    wl_display_disconnect(display);
    return 0;
}
