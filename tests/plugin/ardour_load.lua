-- Ardour (headless, ardour7-lua), second run: the session ardour_save.lua
-- wrote, loaded in a new process; prints the control of each track's plugin
-- and, with RESAVE=1, saves the session again, so that the states it then
-- holds are the reloaded instances' own.
-- env: SESS=<the session folder>, CONTROL=<index>, RESAVE=1 (optional)
local _p = print; print = function(...) _p(...); io.stdout:flush() end
local sess, control = os.getenv("SESS"), tonumber(os.getenv("CONTROL") or "0")
AudioEngine:set_backend("None (Dummy)", "", "")
assert(load_session(sess, "s"), "load failed")
for n = 1, 16 do
  local route = Session:route_by_name("Synth" .. n)
  if route:isnil() then break end
  local proc = route:nth_plugin(0)
  assert(not proc:isnil(), "plugin missing after reload on Synth" .. n)
  print("loaded", "Synth" .. n, control, ARDOUR.LuaAPI.get_processor_param(proc, control, true))
end
if os.getenv("RESAVE") == "1" then
  ARDOUR.LuaAPI.usleep(300000)
  Session:save_state("", false, false, false, false, false)
end
close_session()
