#include "gui/main_window/module_form.h"

namespace vyr {

void ModuleForm::filledFrom(const QString& ip, const QString& mac) {
    ip_ = ip;
    mac_ = mac;
    unlistedMac_.clear();
    kept_.reset(); // the read was answered: what it emptied is not put back
}

void ModuleForm::unlist() {
    // During a read the values of the form are those it kept.
    const QString& owner = kept_ ? keptMac_ : mac_;
    if (!owner.isEmpty())
        unlistedMac_ = owner;
    ip_.clear();
    mac_.clear();
    keptIp_.clear();
    keptMac_.clear();
}

bool ModuleForm::listedAgain(const QString& ip, const QString& mac) {
    if (unlistedMac_.isEmpty() || mac != unlistedMac_)
        return false;
    unlistedMac_.clear();
    // A read under way keeps the values aside: they come back with their module if it gets no answer.
    (kept_ ? keptIp_ : ip_) = ip;
    (kept_ ? keptMac_ : mac_) = mac;
    return true;
}

void ModuleForm::keepBeforeRead(Texts texts) {
    if (kept_)
        return;
    kept_ = std::move(texts);
    keptIp_ = ip_;
    keptMac_ = mac_;
    // While the read is under way the emptied form holds nobody's values.
    ip_.clear();
    mac_.clear();
}

std::optional<ModuleForm::Texts> ModuleForm::takeKeptAfterSilentRead() {
    if (!kept_)
        return std::nullopt;
    std::optional<Texts> texts = std::move(kept_);
    kept_.reset();
    ip_ = keptIp_;
    mac_ = keptMac_;
    return texts;
}

bool ModuleForm::moved(const QString& mac, const QString& ip) {
    if (mac.isEmpty())
        return false;
    if (mac == mac_)
        ip_ = ip;
    if (mac == keptMac_)
        keptIp_ = ip;
    return mac == mac_ || mac == keptMac_;
}

QString ModuleForm::caption() const {
    return mac_.isEmpty() ? QString() : ip_ + QStringLiteral("  ") + mac_;
}

} // namespace vyr
