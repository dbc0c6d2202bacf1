/* libmat of the stand-in host.  Plug-ins name the host's file library among
   their needed libraries but call nothing of it, so it provides nothing. */
