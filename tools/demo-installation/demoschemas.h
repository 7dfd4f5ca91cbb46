#pragma once

// Two balance schemas over the area types of the current profile's catalogue, when the
// installation has none yet: one by land-use class ("Nach Nutzungsart") and one by
// ownership ("Öffentlich und privat"). Every area type of the catalogue is placed. False
// with a message on the console when a schema cannot be written.
bool addSampleSchemas();
