// A module that loads but registers nothing: it lacks the plugin entry.
extern "C" int not_a_plugin_entry() { return 0; }
