// The probe library holds nothing of its own: it carries the helpers' static library whole, as
// the device access library does.
