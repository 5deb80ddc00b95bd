-- Ardour (headless, ardour7-lua), first run: a new session with MIDI tracks
-- holding the plugin, one control set on each, saved and closed. Ardour 7.3's
-- Lua shell frees its session while the audio engine still points into it, so
-- the session is loaded again by a second run (ardour_load.lua), not by this one.
-- env: PLUG_TYPE=LV2|VST3, PLUG_ID=<LV2 URI or VST3 unique id>, SESS=<new session folder>,
--      CONTROL=<index>, VALUES=<one value 0..1 per track, separated by commas>
local _p = print; print = function(...) _p(...); io.stdout:flush() end
local ptype, id, sess = os.getenv("PLUG_TYPE"), os.getenv("PLUG_ID"), os.getenv("SESS")
local control = tonumber(os.getenv("CONTROL") or "0")
AudioEngine:set_backend("None (Dummy)", "", "")
assert(create_session(sess, "s", 48000), "no session")
local n = 0
for v in string.gmatch(os.getenv("VALUES") or "0.8125", "[^,]+") do
  n = n + 1
  local tl = Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2), true,
    ARDOUR.PluginInfo(), nil, nil, 1, "Synth" .. n, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
  local p = ARDOUR.LuaAPI.new_plugin(Session, id, ARDOUR.PluginType[ptype], "")
  assert(not p:isnil(), "new_plugin failed for " .. ptype .. " " .. id)
  tl:front():add_processor_by_index(p, 0, nil, true)
  local proc = tl:front():nth_plugin(0)
  ARDOUR.LuaAPI.set_processor_param(proc, control, tonumber(v))
  print("set", "Synth" .. n, control, ARDOUR.LuaAPI.get_processor_param(proc, control, true))
end
Session:save_state("", false, false, false, false, false)
close_session()
