// SPDX-License-Identifier: GPL-2.0-or-later
// /web/getservices, with and without a bouquet: names bounded and on one line, lists bounded,
// hidden entries never listed.
#include "fuzz/Enigma2Fuzz.h"

using namespace brisklet;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray reply = fuzzBytes(data, size);
    readOrRefuse([&] {
        const ItemList<Bouquet> bouquets = enigma2::readBouquets(reply, kFuzzWhat);
        FUZZ_CHECK(bouquets.items.size() <= kMaxListItems);
        for (const Bouquet& bouquet : bouquets.items)
            checkName(bouquet.name);
    });
    readOrRefuse([&] {
        const ItemList<Service> services = enigma2::readServices(reply, kFuzzWhat);
        FUZZ_CHECK(services.items.size() <= kMaxListItems);
        for (const Service& service : services.items) {
            checkName(service.name);
            FUZZ_CHECK(!(service.reference.section(QLatin1Char(':'), 1, 1).toInt() & 512));
        }
    });
    return 0;
}
